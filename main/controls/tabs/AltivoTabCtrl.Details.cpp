// The tab control's commands, selections, product events and the details slide.
#include "main/controls/tabs/AltivoTabCtrl.h"

#include "main/hosting/NorviProduct.h"
#include "main/hosting/NorviProductsMachine.h"
#include "main/services/HelpFile.h"
#include "main/window/about/AboutDlg.h"
#include "main/window/settings/SettingsDlg.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/system/RestorePoint.h"
#include "framework/gui/BaseCheckModuleGUICtrl.h"
#include "framework/module/SystemRestoreProgram.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/WaitCursor.h"
#include "toolkit/styles/StyleLookup.h"

#include <shellapi.h>

namespace
{
// The pause between two passes of the slide thread, which makes roughly 33 steps a second.
constexpr DWORD kSlidePassMs = 30;

void StartVolumeShadowService()
{
    // Tried without checking: the restore program reports its own trouble.
    (void)EnsureServiceRunning(KvString(L"VSS"));
}

TabCommandRunner DefaultRunner()
{
    TabCommandRunner runner;
    runner.settings = [](CWnd*) {
        CSettingsDlg dialog(nullptr);
        (void)dialog.DoModal();
    };
    runner.about = [](CWnd*) {
        CAboutDlg dialog(nullptr);
        (void)dialog.DoModal();
    };
    runner.help = [](CWnd* parent) { ShowProgramHelp(parent ? parent->GetSafeHwnd() : nullptr); };
    runner.systemRestore = [] {
        StartVolumeShadowService();
        const std::wstring program = FindSystemRestoreProgram();
        (void)ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    };
    return runner;
}

TabCommandRunner g_runner = DefaultRunner();

void Click(const wchar_t* label)
{
    (void)TrackEvent(L"CLICKS", L"MENU", label, L"", L"", 0);
}
} // namespace

TabCommandRunner SetTabCommandRunner(const TabCommandRunner& runner)
{
    const TabCommandRunner previous = g_runner;
    // The settings member decides whether the given set counts: without it the whole default set
    // comes back, whatever else was filled in. Other members may stay empty, since OnCommand tests
    // each one before the call.
    g_runner = runner.settings ? runner : DefaultRunner();
    return previous;
}

bool CAltivoTabCtrl::SelectTab(int index)
{
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    // Tab 0 is the dashboard and product n sits on tab n + 1, so with 3 products the indexes 0 to
    // 3 are valid. True only means that the index was in range, not that OnCommand found a button
    // for it.
    if (index < 0 || index > products)
        return false;
    (void)OnCommand(MAKEWPARAM(kFirstTabCommand + index, 0), kProgramSelection);
    return true;
}

void CAltivoTabCtrl::SelectProductTab(int productKind)
{
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    for (int index = 0; index < products; ++index)
    {
        CNorviProduct* product = m_machine->GetProduct(index);
        // The first product of the kind wins; without a match the selection stays as it is.
        if (product && product->GetProductKind() == productKind)
        {
            (void)OnCommand(MAKEWPARAM(kFirstTabCommand + 1 + index, 0), kProgramSelection);
            return;
        }
    }
}

void CAltivoTabCtrl::SelectTabOfModule(const KvString& identifier)
{
    // A negative answer means that no product has the module, and the selection is left alone.
    // This selects the tab only and does not open the module's details.
    const int product = m_machine ? m_machine->FindProductOfSubModule(identifier) : -1;
    if (product >= 0)
        (void)OnCommand(MAKEWPARAM(kFirstTabCommand + 1 + product, 0), kProgramSelection);
}

void CAltivoTabCtrl::SetPendingDetailsModule(const KvString& identifier)
{
    // OnCheckEnd reads and clears the identifier under the same lock, and it may run on another
    // thread.
    CSingleLock lock(m_pendingLock);
    m_pendingDetailsModule = identifier;
}

KvString CAltivoTabCtrl::GetPendingDetailsModule()
{
    CSingleLock lock(m_pendingLock);
    return m_pendingDetailsModule;
}

BOOL CAltivoTabCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Button clicks and menu choices carry 0 in the high word; other notifications of the child
    // controls are left unhandled.
    if (HIWORD(wParam) != 0)
        return FALSE;
    const UINT id = LOWORD(wParam);
    // Checked against the buttons that really exist, so tab below is a valid index into
    // m_tabButtons.
    if (id >= kFirstTabCommand && id < kFirstTabCommand + m_tabButtons.size())
    {
        const size_t tab = id - kFirstTabCommand;
        m_selected = static_cast<int>(tab);
        ShowTabPage(tab);
        for (size_t index = 0; index < m_tabButtons.size(); ++index)
        {
            CZoCtrl_Button& button = *m_tabButtons[index];
            // LookOfTab steps in only for a button whose named style could not be applied.
            if (!button.ApplyStyle(index == tab ? L"BTN_MENU_DOWN" : L"BTN_MENU"))
                LookOfTab(button, index == tab);
        }
        Redraw(false);
        // SelectTab, SelectProductTab and SelectTabOfModule pass this mark, so selections made by
        // the program change the page but are not counted as clicks.
        if (LOWORD(lParam) == kProgramSelection)
            return TRUE;
        if (tab == 0)
            Click(L"BTN_DASHBOARD");
        else if (CNorviProduct* product = m_machine ? m_machine->GetProduct(static_cast<int>(tab) - 1) : nullptr)
        {
            const NorviModuleInfo* info = product->GetInfo();
            KvString label(L"BTN_");
            label += info ? info->identifier : KvString();
            Click(label.GetString());
        }
        return TRUE;
    }
    switch (id)
    {
    case kBackCommand:
        HideModuleDetails();
        return TRUE;
    case kHelpCommand:
        // This and the commands below count the click after the runner returns, which for a modal
        // dialog means after it was closed. The click is counted even when the runner has no
        // function for it.
        if (g_runner.help)
            g_runner.help(GetParent());
        Click(L"BTN_HELP");
        return TRUE;
    case kAboutCommand:
        if (g_runner.about)
            g_runner.about(this);
        Click(L"BTN_ABOUT");
        return TRUE;
    case kResetCommand:
        if (g_runner.systemRestore)
            g_runner.systemRestore();
        Click(L"BTN_RESET");
        return TRUE;
    case kSettingsCommand:
        if (g_runner.settings)
            g_runner.settings(this);
        Click(L"BTN_SETTINGS");
        return TRUE;
    default:
        return FALSE;
    }
}

CZoCtrl* CAltivoTabCtrl::CurrentDetailsPage()
{
    // The lock covers only the copying of the pointer; callers use the page after it is released.
    CSingleLock lock(m_slideLock);
    return m_detailsPage;
}

bool CAltivoTabCtrl::IsDetailsShown()
{
    // The page stays set during the slide out, so this remains true until OnSlide has handled
    // kSlideOutDone.
    CZoCtrl* page = CurrentDetailsPage();
    return page != nullptr && page->GetSafeHwnd() != nullptr;
}

HWND CAltivoTabCtrl::GetDetailsWindow()
{
    CZoCtrl* page = CurrentDetailsPage();
    return page ? page->GetSafeHwnd() : nullptr;
}

void CAltivoTabCtrl::EnableTabs(bool enable)
{
    for (const auto& button : m_tabButtons)
        if (button->GetSafeHwnd())
            button->EnableWindow(enable);
}

// Prepares the page and starts the slide, but does not wait for it: the page is placed at the
// right edge here, then SlidePass works out each step and OnSlide carries it out. A module without
// a page of its own leaves everything unchanged.
void CAltivoTabCtrl::ShowModuleDetails(int productIndex, int subModule)
{
    CNorviProduct* product = m_machine ? m_machine->GetProduct(productIndex) : nullptr;
    const NorviModuleInfo* info = product ? product->GetSubModuleInfo(subModule) : nullptr;
    if (info == nullptr || !info->hasOwnPage || !m_hWnd)
        return;
    CZoCtrl* page = product->GetGUICtrlByIndex(subModule);
    if (page == nullptr)
        return;
    const CWaitCursor wait;
    CZoCtrl* previous = CurrentDetailsPage();
    if (previous != nullptr && previous != page && previous->GetSafeHwnd())
        previous->ShowWindow(SW_HIDE);
    // A product's own page is a window too: it must not stay under the module page.
    if (m_shownOwnPage != nullptr && m_shownOwnPage->GetSafeHwnd())
        m_shownOwnPage->ShowWindow(SW_HIDE);
    // The tabs stay disabled while the details are open; HideModuleDetails enables them again, and
    // so does the failure path below.
    EnableTabs(false);
    KvString label = info->identifier;
    (void)TrackEvent(L"CLICKS", L"SHOWDETAILS", label, L"", L"", 0);
    m_backButton.ShowWindow(SW_SHOW);
    if (!page->GetSafeHwnd())
    {
        if (auto* modulePage = dynamic_cast<CBaseCheckModuleGUICtrl*>(page))
        {
            modulePage->m_productMachine = m_machine;
            modulePage->m_productIndex = productIndex;
            modulePage->m_subModuleIndex = subModule;
            // The page sees its machine and indexes here, but m_mainWindow is filled only
            // afterwards. All of this happens once, before the page has a window.
            modulePage->OnHostAssigned();
            modulePage->m_mainWindow = GetParent();
        }
        // Made without WS_VISIBLE: OnSlide shows the page with a posted step, after PlaceDetails
        // has moved it.
        if (!page->CreateControl(WS_CHILD, RECT{0, 0, 10, 10}, this, 1))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### The page of %d/%d has no window", productIndex,
                               subModule);
            // Takes back what was changed above, so that the back button, the tabs and the
            // product's own page are as they were before the call.
            m_backButton.ShowWindow(SW_HIDE);
            EnableTabs(true);
            if (m_shownOwnPage != nullptr && m_shownOwnPage->GetSafeHwnd())
                m_shownOwnPage->ShowWindow(SW_SHOW);
            return;
        }
        if (!page->ApplyStyle(L"DETAILSCTRL_BASE"))
        {
            // Without the style the page is made opaque, so that the tab page does not show
            // through while it slides over.
            page->SetTransparent(false);
            page->SetBackgroundColor(GetStyleColor(L"TABCTRL_COLOR_LIST_BG", RGB(220, 220, 220)));
        }
    }
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    {
        // The fields change under one lock so that the slide thread never pairs the new page with
        // an old offset or direction. In a client area 800 wide the slide starts at offset 800,
        // just outside the right edge. Clearing m_slidingOut also ends a slide out that was still
        // running.
        CSingleLock lock(m_slideLock);
        m_detailsPage = page;
        m_slidingIn = true;
        m_slidingOut = false;
        m_slideOffset = client.right;
        m_slideWidth = client.right;
    }
    m_slideTrace.clear();
    PlaceDetails(client.right);
    Redraw(false);
}

// Only turns the slide round; the page is hidden and released later, in OnSlide. The offset is
// deliberately left alone, so a page caught at 300 of 800 on its way in leaves from 300 instead of
// jumping.
void CAltivoTabCtrl::HideModuleDetails()
{
    RECT client{};
    if (m_hWnd)
        ::GetClientRect(m_hWnd, &client);
    {
        CSingleLock lock(m_slideLock);
        // With no page open this returns before the tabs are touched.
        if (m_detailsPage == nullptr || !m_detailsPage->GetSafeHwnd())
            return;
        m_slidingIn = false;
        m_slidingOut = true;
        // Read anew because the window may have changed its width since the page came in.
        m_slideWidth = client.right;
    }
    m_slideTrace.clear();
    // The tabs can be used at once, while the page is still sliding out.
    EnableTabs(true);
}

DWORD __cdecl CAltivoTabCtrl::ShowHideDetailsThread(ThreadParam* parameter)
{
    auto* tabs = dynamic_cast<CAltivoTabCtrl*>(parameter);
    if (tabs == nullptr)
        return 1;
    // Either signal ends the loop, but it is noticed only between passes, so a stop can take one
    // pass and one sleep. Without a slide, SlidePass returns early and the loop just idles.
    while (!tabs->m_stopThread.load() && !IsCurrentThreadStopRequested())
    {
        tabs->SlidePass();
        Sleep(kSlidePassMs);
    }
    return 0;
}

// Runs on the slide thread and touches no window: it works out the next step under the lock and
// posts it after releasing the lock, so that OnSlide does the window work on the UI thread.
void CAltivoTabCtrl::SlidePass()
{
    LPARAM phase = 0;
    int offset = 0;
    {
        CSingleLock lock(m_slideLock);
        if (m_detailsPage == nullptr || (!m_slidingIn && !m_slidingOut))
            return;
        if (m_slidingIn)
        {
            const TabRules::SlideStep step = TabRules::SlideInStep(m_slideOffset);
            m_slideOffset = step.offset;
            // The last step clears its own flag, so the following passes return at the top until
            // another slide starts.
            m_slidingIn = !step.done;
            phase = kSlideIn;
        }
        else
        {
            const TabRules::SlideStep step = TabRules::SlideOutStep(m_slideOffset, m_slideWidth);
            m_slideOffset = step.offset;
            m_slidingOut = !step.done;
            // Only the way out needs a closing phase, since OnSlide must then hide and release the
            // page; the way in simply ends with its last offset.
            phase = step.done ? kSlideOutDone : kSlideOut;
        }
        offset = m_slideOffset;
    }
    if (m_posting)
        (void)PostFromAnyThread(kSlideMessage, static_cast<WPARAM>(offset), phase);
}

void CAltivoTabCtrl::OnSlide(int offset, LPARAM phase)
{
    CZoCtrl* page = nullptr;
    {
        CSingleLock lock(m_slideLock);
        page = m_detailsPage;
        if (phase == kSlideOutDone)
        {
            // A page shown again meanwhile keeps its place.
            if (m_slidingIn || m_slidingOut)
                return;
            // The local page pointer was copied before this, so the window can still be hidden
            // below, outside the lock.
            m_detailsPage = nullptr;
            m_slideOffset = 0;
        }
    }
    if (page == nullptr || !page->GetSafeHwnd())
        return;
    // Keeps the handled steps since the trace was last cleared: offsets, with -1 for the end of a
    // slide out.
    m_slideTrace.push_back(phase == kSlideOutDone ? -1 : offset);
    if (phase == kSlideOutDone)
    {
        page->ShowWindow(SW_HIDE);
        page->SetDrawOffset(0, 0, 0, 0);
        m_backButton.ShowWindow(SW_HIDE);
        m_backButton.SetDrawOffset(0, 0, 0, 0);
        // Brings back the product's own page, which ShowModuleDetails hid when the details opened.
        if (m_shownOwnPage != nullptr && m_shownOwnPage->GetSafeHwnd())
            m_shownOwnPage->ShowWindow(SW_SHOW);
        if (m_machine)
            m_machine->RefreshIdleProducts();
        Redraw(false);
        if (CWnd* parent = GetParent())
            parent->Invalidate(FALSE);
        return;
    }
    PlaceDetails(offset);
    page->ShowWindow(SW_SHOW);
    Redraw(false);
    if (CWnd* parent = GetParent())
        parent->Invalidate(FALSE);
}

BOOL CAltivoTabCtrl::PreTranslateMessage(MSG* message)
{
    // The message goes to one page only, the front one: the details page, else the product's own
    // page, else the list item of the selected tab. The first with a window decides alone; if it
    // declines, the others are not asked.
    if (CZoCtrl* page = CurrentDetailsPage(); page != nullptr && page->GetSafeHwnd())
        return page->PreTranslateMessage(message) == 1;
    if (m_shownOwnPage != nullptr && m_shownOwnPage->GetSafeHwnd())
        return m_shownOwnPage->PreTranslateMessage(message) == 1;
    const int row = m_selected >= 0 ? GetTabRow(static_cast<size_t>(m_selected)) : TabRules::kNoRow;
    if (m_pageList.GetSafeHwnd() && row >= 0 && static_cast<size_t>(row) < m_pageList.GetItemCount())
        if (CZoCtrl_ListItemCtrl* current = m_pageList.GetItem(static_cast<size_t>(row)))
            return current->PreTranslateMessage(message) == 1;
    return FALSE;
}

void CAltivoTabCtrl::OnCheckEnd(CNorviProduct* product, int index)
{
    if (product == nullptr)
        return;
    // The exchange lets only the first of several events post. If five checks end before the UI
    // thread gets to the message, one message covers them all. A failed post resets the flag, so
    // that the next event can try again.
    if (m_posting && !m_badgesPosted.exchange(true) && !PostFromAnyThread(kBadgesMessage))
        m_badgesPosted = false;
    // A negative index names no sub module, so such an event only refreshes the badges.
    if (index < 0)
        return;
    KvString pending;
    {
        CSingleLock lock(m_pendingLock);
        if (m_pendingDetailsModule.IsEmpty())
            return;
        pending = m_pendingDetailsModule;
        m_pendingDetailsModule.Empty();
    }
    const NorviModuleInfo* info = product->GetSubModuleInfo(index);
    if (info == nullptr || info->identifier.CompareNoCase(pending.GetString()) != 0 || m_machine == nullptr)
        return;
    // Posted rather than called, so that ShowModuleDetails makes its windows on the UI thread
    // whichever thread reports. wParam carries the product index and lParam the sub module index.
    if (m_posting)
        (void)PostFromAnyThread(kShowDetailsMessage, static_cast<WPARAM>(m_machine->FindProductOfSubModule(pending)),
                                static_cast<LPARAM>(index));
}

void CAltivoTabCtrl::OnSolveEnd(CNorviProduct* product, int index)
{
    OnCheckEnd(product, index);
}

void CAltivoTabCtrl::UpdateBadges()
{
    // Cleared before the results are read: a check that ends during the loop then posts a new
    // message. Cleared at the end, the flag would swallow that event and leave an old badge.
    m_badgesPosted = false;
    const int products = m_machine ? m_machine->GetProductCount() : 0;
    std::vector<bool> taken(m_badges.size(), false);
    for (int index = 0; index < products; ++index)
    {
        CNorviProduct* product = m_machine->GetProduct(index);
        if (product == nullptr)
            continue;
        // The first tab of the product's kind shows it, as the product's events do.
        for (size_t tab = 0; tab < m_badges.size(); ++tab)
        {
            // m_tabProductKinds runs parallel to m_badges, so it must have an entry for every
            // badge.
            if (!m_badges[tab]->GetSafeHwnd() || m_tabProductKinds[tab] != product->GetProductKind())
                continue;
            // With two products of one kind the first in machine order owns the badge, even if it
            // has no result yet; the second stops at the same tab without changing it.
            if (!taken[tab])
            {
                taken[tab] = true;
                if (const NorviResult* result = product->GetResultText())
                    m_badges[tab]->SetResult(*result);
            }
            break;
        }
    }
    Redraw(false);
}

bool CAltivoTabCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Nothing thrown by a handler, the base class included, gets out into the window procedure.
    // The failure is logged and the message counts as handled with result 0, just like the four
    // messages above the default case.
    try
    {
        switch (message)
        {
        case kHideDetailsMessage:
            HideModuleDetails();
            break;
        case kShowDetailsMessage:
            ShowModuleDetails(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case kSlideMessage:
            // SlidePass widened the int offset to WPARAM, and this cast restores it.
            OnSlide(static_cast<int>(wParam), lParam);
            break;
        case kBadgesMessage:
            UpdateBadges();
            break;
        default:
            return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
        }
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### the tab control failed on message %u", message);
    }
    *result = 0;
    return true;
}
