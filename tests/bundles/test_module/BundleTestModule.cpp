// A sub-module for the bundle tests: one DLL copied under the names the
// bundles list, each copy set up by testmodule.ini beside it:
//
//   [module]
//   Identifier=Junksweep   what GetIdentifier answers (default: the DLL's file title)
//   Type=0x30F             the module type bits
//   Create=1               0: the factory makes no object
//   Level=30               result level after a check
//   Text=3                 result text after a check
//   GiveUp=0               1: the check then ends aborted of its own, as one that measured nothing
//   ResolvedLevel=0        result level after a resolve
//   Steps=2                progress steps of a run (0, 100/Steps, ... 100)
//   StepMs=0               pause after each step but the last
//   Hold=                  a file name: after its first step a run waits while that
//                          file lies in the installation folder (the host's "release"
//                          deletes it; at most ten minutes)
//   Switch=0               1: the object offers the switch interface
//   SwitchedOn=0           its state at the start
//   Solved=0               a resolve writes its own report with this stability count
//   Page=0                 1: the object offers a page of its own (type bit 0x10)
//   Title=, Description=, Header=, CheckTitle=, CheckAgainTitle=, ResolveTitle=
//                          its captions (default: made from the identifier,
//                          "Junksweep title", "Check Junksweep" ...); a key
//                          given empty leaves that caption empty
//
// Every call a bundle makes of the module's work, and every installation hook a
// host runs, is appended as one line to submodules.log in the installation
// folder (two folders above the DLL).
#include "framework/include/ModuleExports.h"
#include "framework/module/CheckModule.h"
#include "framework/module/ModuleInstance.h"
#include "framework/module/Reporter.h"
#include "framework/module/TextGetter.h"
#include "toolkit/controls/ZoCtrl.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/ModulePaths.h"

#include <cwchar>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr wchar_t kSection[] = L"module";

KvOSAL::KvPath OwnFolderFile(const wchar_t* fileName)
{
    KvOSAL::KvPath path(GetOwnModulePath());
    path.SetFileName(fileName);
    return path;
}

KvString Setting(const wchar_t* key, const wchar_t* defaultValue)
{
    return ReadIniString(kSection, key, defaultValue, OwnFolderFile(L"testmodule.ini").GetPathString());
}

int IntSetting(const wchar_t* key, int defaultValue)
{
    const KvString text = Setting(key, L"");
    return text.IsEmpty() ? defaultValue : static_cast<int>(wcstol(text.GetString(), nullptr, 0));
}

std::wstring Caption(const wchar_t* key, const std::wstring& made)
{
    return Setting(key, made.c_str()).GetString();
}

double RealSetting(const wchar_t* key)
{
    return wcstod(Setting(key, L"0").GetString(), nullptr);
}

// A file of the installation folder, two folders above the DLL; empty when there is none.
std::wstring InstallationFile(const std::wstring& name)
{
    KvOSAL::KvPath path(GetOwnModulePath());
    if (!path.MoveToParent() || !path.MoveToParent())
        return std::wstring();
    path.SetFileName(name.c_str());
    return path.GetPath();
}

void LogCall(const std::wstring& line)
{
    const std::wstring path = InstallationFile(L"submodules.log");
    if (path.empty())
        return;
    std::wofstream out(path.c_str(), std::ios::app);
    out << line << L"\n";
}

// A run held by the test waits here until the test lets it go; a test that
// never does (it failed half way) lets it go on after ten minutes, far beyond
// any wait of a test.
void WaitWhileHeld(const std::wstring& holdName)
{
    if (holdName.empty())
        return;
    const std::wstring hold = InstallationFile(holdName);
    constexpr ULONGLONG kLongestHoldMs = 10 * 60 * 1000;
    constexpr DWORD kLookMs = 10;
    const ULONGLONG end = GetTickCount64() + kLongestHoldMs;
    while (!hold.empty() && GetFileAttributesW(hold.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount64() < end)
        Sleep(kLookMs);
}

class CTestModule : public CCheckModule
{
  public:
    CTestModule()
    {
        BindLogger();
        // Every step reaches the bundle as it is made, so the tests see fixed values.
        SetProgressSmoothing(false);
        m_identifier =
            Setting(L"Identifier", KvOSAL::KvPath(GetOwnModulePath()).GetFileTitle().GetString()).GetString();
        m_title = IntSetting(L"NoTitle", 0) ? L"" : Caption(L"Title", m_identifier + L" title");
        m_description = Caption(L"Description", m_identifier + L" description");
        m_descriptionHeader = Caption(L"Header", m_identifier + L" header");
        m_checkBtnTitle = Caption(L"CheckTitle", L"Check " + m_identifier);
        m_checkAgainBtnTitle = Caption(L"CheckAgainTitle", L"Check again " + m_identifier);
        m_resolveBtnTitle = Caption(L"ResolveTitle", L"Fix " + m_identifier);
        m_type = IntSetting(L"Type", ModuleType::kCheckModuleBase);
        m_steps = IntSetting(L"Steps", 2);
        m_stepMs = IntSetting(L"StepMs", 0);
        m_hold = Setting(L"Hold", L"").GetString();
        m_solved = IntSetting(L"Solved", 0);
    }

    ~CTestModule() override
    {
        LogCall(m_identifier + L" destroyed");
        UnbindLogger();
    }

    int GetModuleType() override { return m_type; }

    bool OnRegister() override
    {
        LogCall(m_identifier + L" register");
        return true;
    }

    bool OnUnregister() override
    {
        LogCall(m_identifier + L" unregister");
        return true;
    }

    void ExecuteCheckInternal(int flags) override
    {
        LogCall(m_identifier + L" check " + std::to_wstring(flags));
        if (!RunSteps())
            return;
        SetResult({RealSetting(L"Level"), Setting(L"Text", L"").GetString(), L"found", L"details"});
        // A module that could not measure ends its own check aborted, its result saying why.
        if (IntSetting(L"GiveUp", 0) != 0)
            Cancel(true);
    }

    void ExecuteResolveInternal(int flags) override
    {
        LogCall(m_identifier + L" resolve " + std::to_wstring(flags));
        // The base opens this resolve's report and ends it with the outcome.
        if (RunSteps())
            SetResult({RealSetting(L"ResolvedLevel"), L"", L"resolved", L""});
        ::ReportStatistics statistics;
        statistics.StabilityCount = static_cast<uint32_t>(m_solved);
        ReportStatistics(L"IDS_REPORT_RESULT", statistics, {m_solved});
    }

  private:
    // False when the host asked to stop.
    bool RunSteps()
    {
        for (int step = 0; step <= m_steps; ++step)
        {
            if (!SetProgress(m_steps > 0 ? 100.0 * step / m_steps : 100.0))
                return false;
            if (step == 0)
                WaitWhileHeld(m_hold);
            if (m_stepMs > 0 && step < m_steps)
                Sleep(static_cast<DWORD>(m_stepMs));
        }
        return true;
    }

  protected:
    int m_type = ModuleType::kCheckModuleBase;

  private:
    int m_steps = 2;
    int m_stepMs = 0;
    std::wstring m_hold;
    int m_solved = 0;
};

class CSwitchTestModule final : public CTestModule, public ISwitchModule
{
  public:
    CSwitchTestModule() : m_on(IntSetting(L"SwitchedOn", 0) != 0) {}

    bool Switch(int on, int parameter) override
    {
        LogCall(m_identifier + L" switch " + std::to_wstring(on) + L" " + std::to_wstring(parameter));
        m_on = on != 0;
        return true;
    }

    int GetSwitchState(const wchar_t*, int, int flags) override
    {
        LogCall(m_identifier + L" switch-state " + std::to_wstring(flags));
        return m_on ? 1 : 0;
    }

    int GetSwitchText(wchar_t* buffer, int length) override { return CopyTextToBuffer(L"Switch", 6, buffer, length); }
    int GetSwitchOnBtnTitle(wchar_t* buffer, int length) override { return CopyTextToBuffer(L"On", 2, buffer, length); }
    int GetSwitchOffBtnTitle(wchar_t* buffer, int length) override
    {
        return CopyTextToBuffer(L"Off", 3, buffer, length);
    }

  private:
    bool m_on;
};

// The own page of the test sub-module: a plain opaque control, enough for a
// host to create, place, slide and hide it.
class CTestModulePage final : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CTestModulePage";
    CTestModulePage() { RegisterWindowClass(kClassName, nullptr); }
    ~CTestModulePage() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }
    CTestModulePage(const CTestModulePage&) = delete;
    CTestModulePage& operator=(const CTestModulePage&) = delete;
    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override
    {
        if (!Create(kClassName, L"", style, rect, parent, id))
            return false;
        SetTransparent(false);
        SetBackgroundColor(RGB(236, 240, 244));
        return true;
    }
};

// A module with a page of its own, made on the first request and kept with the module.
class CPageTestModule final : public CTestModule, public IGuiModule
{
  public:
    CPageTestModule() { m_type |= ModuleType::kGui; }
    CZoCtrl* GetGUICtrl() override
    {
        if (!m_page)
            m_page = std::make_unique<CTestModulePage>();
        return m_page.get();
    }
    void ReleaseGUICtrl() override {}

  private:
    std::unique_ptr<CTestModulePage> m_page;
};
} // namespace

IModule* NewModule()
{
    if (IntSetting(L"Create", 1) == 0)
        return nullptr;
    if (IntSetting(L"Switch", 0) != 0)
        return ModuleInstance::New<CSwitchTestModule>();
    if (IntSetting(L"Page", 0) != 0)
        return ModuleInstance::New<CPageTestModule>();
    return ModuleInstance::New<CTestModule>();
}
