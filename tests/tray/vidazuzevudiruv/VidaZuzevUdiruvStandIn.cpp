// The vidararid host stand-in: logs the tray's calls to VidaZuzevUdiruv.log
// beside the DLL. While VidaZuzevUdiruv-notify.txt lies beside it, its start
// signals "VIDARARID_LASTNOTIFICATIONEVENT" (a last message is held) until
// its stop. The modules VidaZuzevUdiruv-hosts.txt names (one a line, each in
// modules\<name>\<name>.dll) have their vidararid tasks started with it and
// stopped with it; every entry a task sends is logged as "Entry|<name>|<text>".
#include "framework/include/ModuleExports.h"
#include "framework/include/OutsideModule.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "modules/outside/common/StandInLog.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tests/framework/VidaRaridTestHost.h"

#include <memory>
#include <sstream>
#include <vector>

namespace
{
constexpr const wchar_t* kLog = L"VidaZuzevUdiruv.log";
constexpr const wchar_t* kLastNotificationEvent = L"VIDARARID_LASTNOTIFICATIONEVENT";

class CVidaZuzevUdiruvModule final : public CCheckModule, public IOutsideModule
{
  public:
    CVidaZuzevUdiruvModule()
    {
        m_title = L"VidaZuzevUdiruv";
        m_identifier = L"VidaZuzevUdiruv";
    }
    ~CVidaZuzevUdiruvModule() override
    {
        m_hosts.clear();
        DropEvent();
    }

    int GetModuleType() override { return ModuleType::kCheckModuleBase; }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}

    // The tray's "show the last message": logged, nothing runs.
    void ExecuteResolve(int flags) override { AppendStandInLog(kLog, L"ExecuteResolve|" + std::to_wstring(flags)); }

    void SetCockpit(void* cockpit) override
    {
        AppendStandInLog(kLog, cockpit != nullptr ? L"SetCockpit|cockpit" : L"SetCockpit|null");
        CCheckModule::SetCockpit(cockpit);
    }

    CZoCtrl* CreateGUICtrl(int reserved, int reserved2) override
    {
        AppendStandInLog(kLog, L"CreateGUICtrl|" + std::to_wstring(reserved) + L"|" + std::to_wstring(reserved2));
        if (StandInFileExists(L"VidaZuzevUdiruv-notify.txt") && m_event == nullptr)
        {
            m_event = CreateEventW(nullptr, TRUE, FALSE, kLastNotificationEvent);
            if (m_event != nullptr)
                SetEvent(m_event);
        }
        StartHosts();
        return nullptr;
    }

    void DestroyGUICtrl() override
    {
        AppendStandInLog(kLog, L"DestroyGUICtrl");
        // Each host stops its tasks before their module goes.
        m_hosts.clear();
        DropEvent();
    }

  private:
    void StartHosts()
    {
        if (!m_hosts.empty())
            return;
        std::wistringstream names(ReadStandInFile(L"VidaZuzevUdiruv-hosts.txt"));
        for (std::wstring name; std::getline(names, name);)
        {
            if (!name.empty() && name.back() == L'\r')
                name.pop_back();
            if (name.empty())
                continue;
            auto host = std::make_unique<VidaRaridTestHost>();
            if (!host->LoadModule(name))
            {
                AppendStandInLog(kLog, L"Host|" + name + L"|not loaded");
                continue;
            }
            host->OnEntry([name](const VidaRaridTestHost::Received& received) {
                std::wstring text = received.text;
                for (wchar_t& character : text)
                    if (character == L'\r' || character == L'\n')
                        character = L' ';
                AppendStandInLog(kLog, L"Entry|" + name + L"|" + text);
            });
            AppendStandInLog(kLog, L"Host|" + name + L"|" + std::to_wstring(host->TaskCount()));
            for (int index = 0; index < host->TaskCount(); ++index)
                (void)host->Task(index)->Start(host.get());
            m_hosts.push_back(std::move(host));
        }
    }

    void DropEvent()
    {
        if (m_event == nullptr)
            return;
        ResetEvent(m_event);
        CloseHandle(m_event);
        m_event = nullptr;
    }

    HANDLE m_event = nullptr;
    std::vector<std::unique_ptr<VidaRaridTestHost>> m_hosts;
};
} // namespace

IModule* NewModule()
{
    return ModuleInstance::New<CVidaZuzevUdiruvModule>();
}

// The settings wizard's choice of how watchful the vidararid tasks are.
extern "C" void __stdcall SetVidaRaridProfile(int profile)
{
    CrashHandlerTraceW(TraceLevel::kInfo, L"SetVidaRaridProfile %d", profile);
}
