// The check row's rules applied to its children, the product's events, the
// clicks and the menu.
#include "main/controls/rows/NorviProductCheckCtrl.h"
#include "main/controls/rows/CheckRowAtlas.h"

#include "main/hosting/NorviProduct.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "toolkit/controls/ZoToolTip.h"
#include "toolkit/styles/StyleLookup.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <shellapi.h>
#include <shlwapi.h>

using namespace CheckRowAtlas;

namespace
{
constexpr int kCancelFrameMs = 50;

void DefaultFolderOpener(const CString& folder)
{
    ShellExecuteW(nullptr, L"open", folder.GetString(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Never null: the setter below replaces a null opener with the default, so OpenReports can call it
// without a check.
CheckRowFolderOpener g_folderOpener = &DefaultFolderOpener;

// Carries one button's change set over to its window. Visibility and enabling are handled
// independently, so a hidden button can still be enabled or disabled for its next showing.
void Apply(CZoCtrl_Button& button, const CheckRow::ButtonChange& change)
{
    if (!button.GetSafeHwnd())
        return;
    if (change.shown != CheckRow::Change::Keep)
        button.ShowWindow(change.shown == CheckRow::Change::On ? SW_SHOW : SW_HIDE);
    // Enabling an enabled button would restart its looks: it is left alone.
    if (change.enabled == CheckRow::Change::On && !button.IsWindowEnabled())
        button.EnableWindow(true);
    else if (change.enabled == CheckRow::Change::Off && button.IsWindowEnabled())
        button.EnableWindow(false);
}

bool IsShown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && control.IsWindowVisible();
}
} // namespace

CheckRowFolderOpener SetCheckRowFolderOpener(CheckRowFolderOpener opener)
{
    // The previous opener is returned so that a caller can put it back later.
    const CheckRowFolderOpener previous = g_folderOpener;
    g_folderOpener = opener ? opener : &DefaultFolderOpener;
    return previous;
}

// Product events, posted by m_events: the window's thread applies the rules.

void CNorviProductCheckCtrl::OnProductEvent(ProductEvent event, int index)
{
    const bool begin = event == ProductEvent::kCheckBegin || event == ProductEvent::kSolveBegin;
    // Runs for the end of any sub-module's work, not just this row's own, because a cancel is
    // asked of the whole product.
    if (event == ProductEvent::kCheckEnd || event == ProductEvent::kSolveEnd)
        EndWaitCursor();
    Refresh();
    // Comes after Refresh, which leaves the fill alone in a working state but may move the bar to
    // the reported progress. The yellow fill and position 0 therefore have the last word when this
    // row's own run begins.
    if (begin && index == m_subModuleIndex && m_bar.GetSafeHwnd())
    {
        if (m_kind == CheckRow::kSummaryRow)
            SetFill(L"DASHBOARDCTRL_RECT_LEVELBAR_YELLOW", kBigYellow);
        else
            SetFill(L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_YELLOW", kSmallYellow);
        m_bar.SetPos(0.0, false, false);
        m_bar.SetRange(100);
    }
}

// Handles the row's own posted messages and passes the others to the base class. Exceptions from
// the row's handlers end here, so they do not leave the window procedure; the failed message
// counts as handled. The base call stands outside the try block and is not covered by it.
LRESULT CNorviProductCheckCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    try
    {
        switch (message)
        {
        case kProductEvent: {
            const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
            OnProductEvent(posted.event, posted.index);
            return 0;
        }
        case kMenuRebuild:
            OnMenuRebuild(wParam == 1);
            return 0;
        case kMenuChosen:
            OnMenuSelect();
            return 0;
        default:
            break;
        }
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### a check row failed on message %u", message);
        return 0;
    }
    return CZoCtrl_ListItemCtrl::WindowProc(message, wParam, lParam);
}

BOOL CNorviProductCheckCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons also tell of the pointer passing over them; only a click acts.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kSolveId:
        OnSolve();
        return TRUE;
    case kCancelId:
        OnCancel();
        return TRUE;
    case kMoreId:
        OnMore();
        return TRUE;
    case kScanId:
        OnScan();
        return TRUE;
    default:
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    }
}

// The rules.

int CNorviProductCheckCtrl::DisplayFlags() const
{
    // The field called kind holds the display flags. Without info the fallback shares no bit with
    // the flags the rules test, so each of those tests comes out false.
    return m_info ? m_info->kind : CheckRow::kFlagsUnknown;
}

double CNorviProductCheckCtrl::SubModuleLevel() const
{
    const NorviResult* result = m_product ? m_product->GetResultTextByIndex(m_subModuleIndex) : nullptr;
    return result ? result->resultLevel : 0.0;
}

// Reads both states once and hands them on, so buttons and level are drawn from the same pair. The
// null check here also covers UpdateButtons and UpdateLevel, which use m_product without checking
// it themselves.
void CNorviProductCheckCtrl::Refresh()
{
    if (!m_product)
        return;
    const int s = m_product->GetSubModuleState(m_subModuleIndex);
    const int p = m_product->GetModuleState();
    UpdateButtons(s, p);
    UpdateLevel(s, p);
}

void CNorviProductCheckCtrl::ApplyButtons(const CheckRow::Buttons& buttons)
{
    if (buttons.stopCancelAnimation)
        m_cancel.StopAnimation();
    Apply(m_solve, buttons.solve);
    Apply(m_scan, buttons.scan);
    Apply(m_cancel, buttons.cancel);
    if (m_details.GetSafeHwnd() && buttons.details != CheckRow::Change::Keep)
        m_details.ShowWindow(buttons.details == CheckRow::Change::On ? SW_SHOW : SW_HIDE);
}

void CNorviProductCheckCtrl::UpdateButtons(int s, int p)
{
    // The row's buttons are updated together or not at all, so a call during creation, before
    // these four windows exist, changes nothing.
    if (!m_solve.GetSafeHwnd() || !m_scan.GetSafeHwnd() || !m_cancel.GetSafeHwnd() || !m_details.GetSafeHwnd())
        return;
    if (m_kind == CheckRow::kModuleRow)
    {
        const CheckRow::Buttons buttons =
            CheckRow::ModuleRowButtons(s, p, DisplayFlags(), m_info && m_info->hasOwnPage, SubModuleLevel());
        // Only posts a message, so the menu is rebuilt after ApplyButtons has shown or hidden the
        // details button. OnMenuRebuild depends on that visibility.
        SetMenuEnabled(buttons.menuEnabled);
        ApplyButtons(buttons);
    }
    else if (m_kind == CheckRow::kSummaryRow)
    {
        // Disabled sub-modules are left out, so an old state of theirs cannot decide the summary
        // buttons. If none is enabled the list is empty, and the rule shows a disabled scan
        // button.
        std::vector<int> enabled;
        for (int i = 0; i < m_product->GetSubModuleCount(); ++i)
        {
            if (m_product->IsSubModuleEnabled(i))
                enabled.push_back(m_product->GetSubModuleState(i));
        }
        ApplyButtons(CheckRow::SummaryRowButtons(enabled, p, m_product->IsResolvable()));
    }
}

void CNorviProductCheckCtrl::UpdateLevel(int s, int)
{
    if (!m_bar.GetSafeHwnd())
        return;
    const bool moduleRow = m_kind == CheckRow::kModuleRow;
    const bool earlier = moduleRow ? (m_info && m_info->checked) : m_product->IsResolvable();
    const NorviResult* result = m_product->GetResultTextByIndex(m_subModuleIndex);
    // A missing result counts as level 0, which a finished state shows as a full green bar.
    const double level = result ? result->resultLevel : 0.0;
    const bool unmeasured = moduleRow && m_info && m_info->unmeasured;
    const CheckRow::LevelView view = CheckRow::LevelViewFor(
        m_kind, s, DisplayFlags(), earlier, level, m_product->GetProgressByIndex(m_subModuleIndex), unmeasured);
    if (view.bar != CheckRow::Change::Keep)
        m_bar.ShowWindow(view.bar == CheckRow::Change::On ? SW_SHOW : SW_HIDE);
    if (view.result != CheckRow::Change::Keep && m_result.GetSafeHwnd())
        m_result.ShowWindow(view.result == CheckRow::Change::On ? SW_SHOW : SW_HIDE);
    if (view.fill != CheckRow::Fill::Keep)
    {
        // The range has to be 100 before the position is set below, since LevelViewFor gives
        // positions from 0 to 100.
        m_bar.SetRange(100);
        const bool red = view.fill == CheckRow::Fill::Red;
        if (m_kind == CheckRow::kSummaryRow)
            SetFill(red ? L"DASHBOARDCTRL_RECT_LEVELBAR_RED" : L"DASHBOARDCTRL_RECT_LEVELBAR_GREEN",
                    red ? kBigRed : kBigGreen);
        else
            SetFill(red ? L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_RED" : L"PRODUCTCTRL_RECT_LEVELBAR_SMALL_GREEN",
                    red ? kSmallRed : kSmallGreen);
    }
    // -1 means that the bar keeps its position; 0 is a real position and empties it.
    if (view.position >= 0)
        m_bar.SetPos(static_cast<double>(view.position), false, false);
    if (view.text == CheckRow::ResultText::Empty)
    {
        if (m_result.GetSafeHwnd())
        {
            // The button is placed again after its text changes, here and further down, because
            // CheckRow::PlaceResult depends on whether the text wraps.
            m_result.SetLabelText(L"", 0);
            PlaceResultButton();
        }
        return;
    }
    // Summary and manual rows stop here: they get a bar colour and position, but no result text or
    // tooltip.
    if (view.text != CheckRow::ResultText::Result || !moduleRow)
        return;
    const bool problems = view.level > 0;
    if (m_name.GetSafeHwnd())
    {
        // The run's own description comes first; the general good or bad text stands in only when
        // that is missing or empty.
        CString tip = result ? CString(result->resultDescription.GetString()) : CString();
        if (tip.IsEmpty())
            tip =
                LoadLocalizedString(problems ? L"IDS_PRODUCTCTRL_TT_LEVEL_BAD" : L"IDS_PRODUCTCTRL_TT_LEVEL_OK", true);
        if (CZoToolTipp* barTip = m_bar.GetToolTip(); barTip && barTip->GetSafeHwnd())
        {
            barTip->GetContentLabel()->SetText(tip);
            barTip->GetHeadlineLabel()->SetText(m_name.GetText());
        }
    }
    if (m_result.GetSafeHwnd())
    {
        // A COLORREF keeps red in its lowest byte, so 0x3D33E0 means red E0, green 33 and blue 3D.
        const COLORREF colour = problems ? GetStyleColor(L"PRODUCTCTRL_COLOR_FONT_RESULT", 0x3D33E0)
                                         : GetStyleColor(L"PRODUCTCTRL_COLOR_FONT_DEFAULT", 0x3A3A3A);
        m_result.SetLabelColors(colour, colour, colour, colour, 0);
        m_result.SetLabelText(result ? CString(result->resultText.GetString()) : CString(), 0);
        PlaceResultButton();
        m_result.SetToolTipDelay(false, kTipDelay);
    }
}

// The menu.

void CNorviProductCheckCtrl::SetMenuEnabled(bool on)
{
    // Refresh calls this on each product event, so an unchanged value must not post another
    // rebuild.
    if (m_kind != CheckRow::kModuleRow || on == m_menuEnabled)
        return;
    m_menuEnabled = on;
    if (m_hWnd)
        ::PostMessageW(m_hWnd, kMenuRebuild, on ? 1 : 0, 0);
}

void CNorviProductCheckCtrl::OnMenuRebuild(bool on)
{
    if (!m_menu.GetSafeHwnd())
        return;
    ++m_menuRebuilds;
    m_menu.RemoveAllItems();
    // Remembered for OnMenuSelect, which has to translate an index by the list as it was built,
    // not by whether the details button is visible at the moment of the click.
    m_detailsEntry = IsShown(m_details);
    // Without a product the sub-module counts as enabled, so the menu offers to disable it.
    m_subModuleEnabled = m_product == nullptr || m_product->IsSubModuleEnabled(m_subModuleIndex);
    for (const CString& key : CheckRow::MenuEntries(m_detailsEntry, m_subModuleEnabled))
        (void)m_menu.AddItem(LoadLocalizedString(key, true));
    CZoCtrl_Button* arrow = m_menu.GetArrowButton();
    // Both sides are brought to bool before the comparison, and the arrow is touched only if its
    // state really differs.
    if (arrow->GetSafeHwnd() && (arrow->IsWindowEnabled() != FALSE) != on)
        arrow->EnableWindow(on);
}

void CNorviProductCheckCtrl::OnMenuSelect()
{
    const int selection = m_menu.GetSelectedIndex();
    if (selection < 0)
        return;
    // Without a details entry the third item has index 2 and becomes action 3, enable or disable;
    // with one, index 2 means the reports.
    switch (CheckRow::MenuAction(selection, m_detailsEntry))
    {
    case CheckRow::kMenuDetails:
        Track(L"MENU_DETAILS");
        // Checked again because the button may have been hidden after the menu was built.
        if (m_kind == CheckRow::kModuleRow && IsShown(m_details))
            OnMore();
        break;
    case CheckRow::kMenuRescan:
        Track(L"MENU_RESCAN_");
        ForgetPageShown();
        if (m_kind == CheckRow::kModuleRow && (DisplayFlags() & CheckRow::kFlagScanOpensDetails))
        {
            if (m_info)
                const_cast<NorviModuleInfo*>(m_info)->checked = false;
            OnMore();
        }
        else
            (void)m_machine->Check(m_productIndex, m_subModuleIndex, -1);
        break;
    case CheckRow::kMenuReports:
        Track(L"MENU_REPORTS_");
        OpenReports();
        break;
    case CheckRow::kMenuEnable:
        ToggleEnabled();
        break;
    default:
        break;
    }
}

void CNorviProductCheckCtrl::OpenReports()
{
    CString path = ReadInstallCfgString(L"install", L"UserContentPath", L"").GetString();
    if (path.IsEmpty())
        return;
    // A relative path is appended to the program folder with no separator in between, so that
    // folder must end with one. With it, a setting of "data" leads to data\reports below the
    // program folder.
    if (PathIsRelativeW(path.GetString()))
    {
        CString full = GetHostProgramFolder();
        full += path;
        path = full;
    }
    // Reading the last character needs a non-empty path, which the early return above ensures.
    if (path.GetString()[path.GetLength() - 1] != L'\\')
        path += L'\\';
    path += L"reports";
    // Only a folder that is there: the shell would otherwise open whatever the name finds.
    const DWORD attributes = GetFileAttributesW(path.GetString());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would accept a
    // missing folder. A plain file named reports is refused as well.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        CrashHandlerTraceW(TraceLevel::kInfo, L"CTRL ### no reports folder %s", path.GetString());
        return;
    }
    g_folderOpener(path);
}

void CNorviProductCheckCtrl::ToggleEnabled()
{
    if (m_kind != CheckRow::kModuleRow || !m_product)
        return;
    const bool on = !m_product->IsSubModuleEnabled(m_subModuleIndex);
    m_product->SetSubModuleEnabled(m_subModuleIndex, on);
    // Reading the value back is how a failed write is noticed. In that case the row and its menu
    // text stay as they were.
    if (m_product->IsSubModuleEnabled(m_subModuleIndex) != on)
    {
        // The setting is kept under HKLM: without administrator rights nothing changed.
        CrashHandlerTraceW(TraceLevel::kError, L"CTRL ### the enabled state of %s was not stored",
                           Identifier().GetString());
        return;
    }
    // The other rows need this too: the summary row builds its buttons from the enabled
    // sub-modules only.
    if (m_page)
        m_page->RefreshRows();
    if (m_menu.GetSafeHwnd())
    {
        // Renames the selected item in place instead of rebuilding the menu. This works because
        // the call comes from OnMenuSelect, where the enable or disable entry is the one selected.
        m_subModuleEnabled = m_product->IsSubModuleEnabled(m_subModuleIndex);
        (void)m_menu.SetItemText(
            LoadLocalizedString(m_subModuleEnabled ? L"IDS_PRODUCTCTRL_MENU_DISABLE" : L"IDS_PRODUCTCTRL_MENU_ENABLE",
                                true),
            m_menu.GetSelectedIndex());
    }
    Redraw(false);
}

// Clicks.

CString CNorviProductCheckCtrl::Identifier() const
{
    if (m_info)
        return m_info->identifier.GetString();
    if (m_product)
        if (const NorviModuleInfo* info = m_product->GetInfo())
            return info->identifier.GetString();
    return CString();
}

void CNorviProductCheckCtrl::Track(const wchar_t* prefix)
{
    const CString label = CheckRow::EventLabel(prefix, Identifier());
    (void)TrackEvent(L"CLICKS", L"PRODUCTCTRL", label.GetString(), L"", L"", 0);
}

void CNorviProductCheckCtrl::ForgetPageShown()
{
    // A new scan asked here must reach a module page already shown: its next showing refreshes.
    if (m_kind == CheckRow::kModuleRow && m_product)
        m_product->SetSubModuleShownOnce(m_subModuleIndex, false);
}

void CNorviProductCheckCtrl::OnScan()
{
    Track(L"BTN_SCAN_");
    // Has to come before OnMore, so that the page about to open already finds its shown mark
    // cleared.
    ForgetPageShown();
    // Such a row starts no check itself; the click only opens the details page.
    if (m_kind == CheckRow::kModuleRow && (DisplayFlags() & CheckRow::kFlagScanOpensDetails))
        OnMore();
    else if (m_machine)
        (void)m_machine->Check(m_productIndex, m_subModuleIndex, -1);
}

void CNorviProductCheckCtrl::OnSolve()
{
    // Returns before BTN_SOLVE is tracked, so this click is counted by OnMore as BTN_MORE_
    // instead.
    if (m_kind == CheckRow::kModuleRow && (DisplayFlags() & CheckRow::kFlagSolveOpensDetails))
    {
        OnMore();
        return;
    }
    Track(L"BTN_SOLVE");
    if (m_machine)
        (void)m_machine->Resolve(m_productIndex, m_subModuleIndex);
    // Disabled at once because the product's events arrive as posted messages; until the first one
    // is handled, a second click could ask for the same solve again.
    m_solve.EnableWindow(false);
    // Applies ahead of the next Refresh, where ModuleRowButtons decides anew and keeps the button
    // during work only if kFlagScanOpensDetails is set too.
    if (m_kind == CheckRow::kModuleRow && !(DisplayFlags() & CheckRow::kFlagDetailsWhileWorking))
        m_details.ShowWindow(SW_HIDE);
}

void CNorviProductCheckCtrl::OnCancel()
{
    // Runs until ApplyButtons stops it, which happens once the rules no longer see a working
    // state.
    m_cancel.StartAnimation(kCancelFrameMs, 0, 0);
    Track(L"BTN_CANCEL_");
    // Takes the product's index only, so the request is not limited to this row's sub-module.
    if (m_machine)
        m_machine->Cancel(m_productIndex);
    // The old cursor must go first: a plain assignment would create the new one before destroying
    // the old. The new one stays until a check or solve ends.
    EndWaitCursor();
    m_waitCursor = std::make_unique<CWaitCursor>();
}

void CNorviProductCheckCtrl::OnMore()
{
    // Scan, solve and menu also lead here, so the state of the details button decides for them
    // too: if it is hidden or disabled, nothing opens and nothing is tracked.
    if (m_kind != CheckRow::kModuleRow || !IsShown(m_details) || !m_details.IsWindowEnabled())
        return;
    Track(L"BTN_MORE_");
    if (m_page)
        m_page->ShowModuleDetails(m_subModuleIndex);
}

void CNorviProductCheckCtrl::EndWaitCursor()
{
    // Without a cancel there is no wait cursor, so end events can call this freely. Destroying the
    // object is what ends the wait cursor.
    if (!m_waitCursor)
        return;
    m_waitCursor->Restore();
    m_waitCursor.reset();
}
