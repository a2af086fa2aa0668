// A module with its own page for the page tests: a CGUIModule whose page
// carries the default head. It finds nothing (level 0) unless testmodule.ini
// beside it says otherwise ([module] Level=12). The page notes in the trace
// log when its host assigns it, and the DLL counts the pages it made and
// deleted (GetPageCountsOfGuiSample).
#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/gui/DefaultCheckModuleHeadCtrl.h"
#include "framework/gui/GUIModule.h"
#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/ModulePaths.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <atomic>
#include <cwchar>

namespace
{
std::atomic<int> g_pagesCreated{0};
std::atomic<int> g_pagesDeleted{0};
// Left, top, right, bottom: 231 - 196 = 35 wide and 409 - 374 = 35 high. Handed to the head when
// it is created.
constexpr RECT kIconPart{196, 374, 231, 409};

// Reads the file anew on each call, so a test can change the level between two checks. "12" gives
// 12.0; a missing entry, or text that does not begin with a number, gives 0.
double LevelSetting()
{
    KvOSAL::KvPath path(GetOwnModulePath());
    path.SetFileName(L"testmodule.ini");
    return wcstod(ReadIniString(L"module", L"Level", L"0", path.GetPathString()).GetString(), nullptr);
}
} // namespace

class CGuiSamplePage : public CZoCtrl, public CBaseCheckModuleGUICtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CGuiSamplePage";

    explicit CGuiSamplePage(IModule* module) : m_module(module)
    {
        // The class must be registered before CreateControl can create a window of that name.
        RegisterWindowClass(kClassName, nullptr);
        ++g_pagesCreated;
    }
    ~CGuiSamplePage() override
    {
        // Done here, while m_head and this class's overrides still exist; members and bases are
        // destroyed only after this body.
        if (GetSafeHwnd())
            DestroyWindow();
        ++g_pagesDeleted;
    }

    void OnHostAssigned() override
    {
        // For product 0, submodule 2 and a machine that is set, the line ends in "page of 0/2
        // assigned, machine set".
        CrashHandlerTraceW(TraceLevel::kError, L"GUISAMPLE ### page of %d/%d assigned, machine %s", m_productIndex,
                           m_subModuleIndex, m_productMachine ? L"set" : L"missing");
    }

    bool CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id) override
    {
        if (!Create(kClassName, L"", style, rect, parent, id))
            return false;
        SetBackgroundColor(RGB(230, 232, 236));
        SetTransparent(false);
        // The head gets the page's host values before its own Create, so the host must have
        // assigned them to the page by now.
        m_head.m_productMachine = m_productMachine;
        m_head.m_productIndex = m_productIndex;
        m_head.m_subModuleIndex = m_subModuleIndex;
        m_head.m_mainWindow = m_mainWindow;
        return m_head.Create(this, m_module, true, kIconPart);
    }

    void OnSize(UINT type, int cx, int cy) override
    {
        CZoCtrl::OnSize(type, cx, cy);
        // Sizing can arrive while the page's window is being created, before the head has one.
        if (m_head.GetSafeHwnd())
            m_head.SetWindowPos(nullptr, 0, 0, cx, m_head.GetHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    }

  private:
    IModule* m_module;
    CDefaultCheckModuleHeadCtrl m_head;
};

class CGuiSampleModule final : public CGUIModule
{
  public:
    CGuiSampleModule()
    {
        // Taken from the DLL's file name, so a renamed copy gets its own identifier. The title is
        // built from it and has to come second.
        m_identifier = KvOSAL::KvPath(GetOwnModulePath()).GetFileTitle().GetString();
        m_title = m_identifier + L" page";
        m_description = L"A module with its own page.";
        m_descriptionHeader = L"Page sample";
        m_checkBtnTitle = L"Check";
        m_checkAgainBtnTitle = L"Check again";
        m_resolveBtnTitle = L"Solve";
    }

    // Keeps no pointer to the page, so deleting it is up to the receiver.
    CZoCtrl* CreateGUICtrl() override { return new CGuiSamplePage(this); }
    void ExecuteCheckInternal(int) override { SetResult({LevelSetting(), L"", L"", L""}); }
    // Leaves testmodule.ini alone, so the next check finds the configured level again.
    void ExecuteResolveInternal(int) override { SetResult({0.0, L"", L"", L""}); }
};

IModule* NewModule()
{
    return ModuleInstance::New<CGuiSampleModule>();
}

// Either pointer may be null to skip that count. The two are read one after the other, not as one
// snapshot.
extern "C" void __stdcall GetPageCountsOfGuiSample(int* created, int* deleted)
{
    if (created)
        *created = g_pagesCreated.load();
    if (deleted)
        *deleted = g_pagesDeleted.load();
}
