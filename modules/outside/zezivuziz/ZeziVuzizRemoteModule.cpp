// Stand-in for the outside high-speed module: a module object of type 0x20
// whose switch walks through the steps of its sidecar script
// (SwitchScript.h). Each step writes the two progress values under the
// program's settings key and sets the progress event, as the real module
// reports; the state it ends in is kept in the object. It changes nothing
// else on the machine: no power scheme, priority, service or process.
#include "modules/outside/zezivuziz/SwitchScript.h"

#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "framework/module/TextGetter.h"

#include "foundation/paths/KvPath.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/registry/RegistrySettings.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace
{
constexpr wchar_t kProgressEvent[] = L"Local\\{8D2881C6-3CC8-4A61-981E-F23DD0B46002}";
constexpr wchar_t kProgressValue[] = L"ZEZIVUZIZ_PROGRESS";
constexpr wchar_t kProgressTextValue[] = L"ZEZIVUZIZ_PROGRESSTEXT";
constexpr int kType = ModuleType::kSwitch | ModuleType::kResults | ModuleType::kProgress;

// Swaps the file name in the module's own path, so the sidecar files are looked for next to the
// DLL and not in the current directory.
std::wstring BesideDll(const wchar_t* fileName)
{
    KvOSAL::KvPath path(GetOwnModulePath());
    path.SetFileName(fileName);
    return path.GetPath();
}

class CZeziVuzizRemoteModule final : public CCheckModule, public ISwitchModule
{
  public:
    // The script is read once, as the object is made; a later edit of the ini file shows up only
    // in a new object. Record relies on m_script, so it has to be filled before the body runs.
    CZeziVuzizRemoteModule() : m_script(ReadSwitchScript(BesideDll(L"ZeziVuzizRemoteModule.ini")))
    {
        m_title = L"High-speed mode";
        m_identifier = L"ZeziVuzizRemoteModule";
        m_description = L"Pauses what slows the computer down while you work or play; everything comes back when "
                        L"you switch it off.";
        m_state = m_script.state;
        Record(L"create");
    }

    ~CZeziVuzizRemoteModule() override { Record(L"destroy"); }

    int GetModuleType() override { return kType; }

    // Runs the whole script on the calling thread and returns when the last step is done or the
    // scripted failure is reached. m_state changes only on success.
    bool Switch(int on, int parameter) override
    {
        Record(L"Switch " + std::to_wstring(on) + L" " + std::to_wstring(parameter));
        const bool switchOn = on != 0;
        CRegistrySettings settings;
        // Manual reset: once set, the event stays signalled until somebody resets it, and nothing
        // here does. If the listener created it first, this call opens that same event.
        const UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, kProgressEvent));
        // Both ends count: with steps = 4 there are five reports, 0 to 4, and at most four pauses,
        // because step 0 reports the start at once.
        for (int step = 0; step <= m_script.steps; ++step)
        {
            if (step > 0 && m_script.pauseMs > 0)
                Sleep(static_cast<DWORD>(m_script.pauseMs));
            // Tested before the step is reported: with failAtStep = 3, steps 0 to 2 are written
            // and the progress values stay at step 2. A failAtStep of 0 never fires.
            if (step == m_script.failAtStep && step > 0)
            {
                CrashHandlerTraceW(TraceLevel::kError, L"ZEZIVUZIZ - ERROR the switch failed at step %d", step);
                Record(L"Switch failed at " + std::to_wstring(step));
                return false;
            }
            const double percent = StepPercent(step, m_script.steps);
            const std::wstring text = StepText(switchOn, step, m_script.steps);
            (void)settings.WriteBinary(kProgressValue, &percent, sizeof(percent));
            (void)settings.WriteString(kProgressTextValue, text.c_str());
            // Set after both values are written, so a woken reader finds this step's numbers.
            // Without an event the values are still written.
            if (event)
                SetEvent(event.Get());
            // The hold comes after the report, so a watcher can see the step at which the switch
            // stands still.
            if (step == m_script.holdAtStep && step > 0)
                WaitForRelease();
        }
        m_state = switchOn ? 1 : 0;
        Record(L"Switch done " + std::to_wstring(m_state.load()));
        return true;
    }

    int GetSwitchState(const wchar_t*, int, int flags) override
    {
        Record(L"GetSwitchState " + std::to_wstring(flags));
        return m_state;
    }

    int GetSwitchText(wchar_t* buffer, int length) override
    {
        // 15 is the length of the text without its terminator; it has to change together with the
        // string.
        return CopyTextToBuffer(L"High-speed mode", 15, buffer, length);
    }
    int GetSwitchOnBtnTitle(wchar_t* buffer, int length) override { return CopyTextToBuffer(L"On", 2, buffer, length); }
    int GetSwitchOffBtnTitle(wchar_t* buffer, int length) override
    {
        return CopyTextToBuffer(L"Off", 3, buffer, length);
    }

  protected:
    void ExecuteCheckInternal(int flags) override { Record(L"check " + std::to_wstring(flags)); }
    void ExecuteResolveInternal(int flags) override { Record(L"resolve " + std::to_wstring(flags)); }

  private:
    void WaitForRelease()
    {
        // Whichever side comes first creates the event. As it is manual reset, a release given
        // before the wait began still counts.
        const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, SwitchScript::kReleaseEventName));
        // The wait is bounded: on a timeout the error is traced and Switch goes on with its next
        // step.
        if (release && WaitForSingleObject(release.Get(), SwitchScript::kMaxHoldMs) != WAIT_OBJECT_0)
            CrashHandlerTraceW(TraceLevel::kError, L"ZEZIVUZIZ - ERROR the switch was never released");
    }

    // Only a set-up stand-in (one with its sidecar file) keeps a transcript.
    void Record(const std::wstring& line)
    {
        if (!m_script.fromFile)
            return;
        // Calls may come from several threads; the lock keeps their lines whole.
        const std::lock_guard<std::mutex> lock(m_recordLock);
        // Opened and closed for each line, so the transcript is complete between calls. Binary
        // mode keeps the line ends as a bare \n.
        std::wofstream out(std::filesystem::path(BesideDll(L"ZeziVuzizRemoteModule.calls.txt")),
                           std::ios::app | std::ios::binary);
        out << line << L"\n";
    }

    SwitchScript m_script;
    // Atomic, so GetSwitchState can read it while Switch is still running on another thread.
    std::atomic<int> m_state{0};
    std::mutex m_recordLock;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CZeziVuzizRemoteModule>();
}
