/*
 * Builds one row of the tuning list, shows its cluster's state in child controls and starts the
 * cluster's optimise or reset. Refreshes go through UpdateFromCluster, which fills the details,
 * lays out the children and then sets the row's height, each step using the result of the one
 * before. A click marks the row as running and the page as busy; the cluster's report comes back
 * as a posted message, and EndRun undoes both marks. A reading handed over by the page stands in
 * for the cluster's own state until a run ends.
 */
#include "modules/netboost/page/ClusterRow.h"

#include "modules/netboost/page/TuningPageRules.h"
#include "modules/netboost/page/TuningRows.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/text/TextConversion.h"
#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/fonts/ToolkitFonts.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

namespace netboost
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr RECT kDetailsBoxPart{76, 609, 108, 673};
constexpr RECT kDefaultIconPart{1744, 520, 1768, 543};
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr COLORREF kPageBackground = 0xDCDCDC;
constexpr COLORREF kButtonNormal = 0x17BFFF;
constexpr COLORREF kButtonOver = 0x2CC9FF;
constexpr COLORREF kButtonDown = 0x0DB5F5;
constexpr COLORREF kButtonDisabled = 0xEBEBEB;
constexpr COLORREF kButtonText = 0x3A3A3A;
constexpr COLORREF kNameColor = 0x000000;
constexpr UINT kSingleLine = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
constexpr int kNameFontSize = 14;
constexpr int kButtonFontSize = 13;
constexpr int kBottomLine = 3;
constexpr int kLightFace = 1;
constexpr INT_PTR kClassBackground = 16;
constexpr WPARAM kEndedBySecondReport = 0;
constexpr WPARAM kEndedByOptimize = 1;
constexpr WPARAM kEndedByReset = 2;

CString Atlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}

// Tests the control's own WS_VISIBLE style, not whether it can be seen on screen, so a hidden
// parent does not change the answer.
bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

// A rectangle turned inside out by a narrow row gives size 0, not a negative one: left 50 and
// right 40 make a width of 0. A control that has no window is passed over.
void Place(CZoCtrl& control, const RECT& rect)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, rect.left, rect.top, std::max<int>(rect.right - rect.left, 0),
                             std::max<int>(rect.bottom - rect.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// An empty path counts as not found without asking the file system, and a directory is refused
// although it has attributes.
bool IsPlainFile(const std::wstring& path)
{
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

CListItemCtrl::CListItemCtrl(CSettingCluster* cluster, ITuningPage* page) : m_cluster(cluster), m_page(page)
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(kClassBackground));
}

CListItemCtrl::~CListItemCtrl()
{
    // Also when the list never made the row's window: the cluster must not report to it.
    if (m_cluster != nullptr)
        m_cluster->RemoveCaller(this);
}

void CListItemCtrl::OnRemove()
{
    // The destructor does the same again, so RemoveCaller can run twice for one row.
    if (m_cluster != nullptr)
        m_cluster->RemoveCaller(this);
    CZoCtrl_ListItemCtrl::OnRemove();
}

void CListItemCtrl::CreateContent()
{
    // Without a cluster no child is created, and the other methods rely on that: UpdateFromCluster
    // stops at the missing button before it would use the null cluster.
    if (!GetSafeHwnd() || m_cluster == nullptr)
        return;
    const CString atlas = Atlas();
    SetBackgroundColor(GetStyleColor(L"RGB_LISTITEMCTRL_BACKGROUND", kRowBackground));

    if (m_detailsBox.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kDetailsBoxId))
    {
        // The children are drawn by PaintContent through DrawTo, here and below, so a new child
        // also needs its call there.
        m_detailsBox.SetDrawOnParent(true, ChildTarget(*this));
        (void)m_detailsBox.SetCheckImages(atlas, GetStyleRect(L"RECT_CHKBOX_SHOWDETAILS", kDetailsBoxPart));
        // Checked means collapsed: ApplyExpansion hides the details while the box is checked, so a
        // row starts closed.
        m_detailsBox.SetCheck(true);
        m_detailsBox.SetToolTip(TuningText(L"IDS_INTOPT_DETAILS_EXPAND"), CString(), CString(), RECT{}, RECT{}, false);
    }
    if (m_icon.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kIconId))
    {
        m_icon.SetDrawOnParent(true, ChildTarget(*this));
        m_icon.SetForwardMouseToParent(true);
        m_icon.SetDrawMode(CZoCtrl_Image::kModeFit);
        const std::wstring own = m_cluster->GetIconPath().GetString();
        // True only if the path names a file and the image also loads from it; in either other
        // case the default part of the atlas is used.
        m_ownIcon = IsPlainFile(own) && m_icon.SetImage(own.c_str(), RECT{});
        if (!m_ownIcon)
            (void)m_icon.SetImage(atlas, GetStyleRect(L"RECT_INTOPT_ITEM_ICON", kDefaultIconPart));
    }
    if (m_name.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kNameId))
    {
        m_name.SetDrawOnParent(true, ChildTarget(*this));
        m_name.SetTextColor(GetStyleColor(L"LISTITEMCTRL_TITLE_FONT_COLOR", kNameColor));
        m_name.SetBold(true);
        m_name.SetFontSize(kNameFontSize);
        m_name.SetTextFormat(kSingleLine);
        m_name.SetText(m_cluster->GetName().GetString());
        m_name.SetToolTip(m_cluster->GetDescription().GetString(), CString(), CString(), RECT{}, RECT{}, false);
    }
    // Must come before UpdateFromCluster below, which does nothing as long as the button has no
    // window.
    CreateButton();
    m_details.SetBackgroundColor(GetBackgroundColor());
    // Created without WS_VISIBLE, unlike the other children; ApplyExpansion shows it when the row
    // is expanded.
    if (m_details.Create(WS_CHILD, kStartRect, this, kDetailsListId, ListScrollImages()))
    {
        m_details.SetDrawOnParent(true, ChildTarget(*this));
        m_details.SetForwardMouseToParent(true);
        m_details.SetWheelScroll(false);
    }
    // No page reading exists yet, so the row starts with the state the cluster itself reports and
    // an empty details list.
    UpdateFromCluster(nullptr);
}

void CListItemCtrl::CreateButton()
{
    if (!m_button.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kButtonId))
        return;
    m_button.SetDrawOnParent(true, ChildTarget(*this));
    m_button.SetFontFace(GetStyleFontFace(kLightFace));
    m_button.SetBackgroundColors(GetStyleColor(L"INTOPT_COLOR_BTN_OPTIMIZERESET", kButtonNormal),
                                 GetStyleColor(L"INTOPT_COLOR_BTN_OPTIMIZERESET_OVER", kButtonOver),
                                 GetStyleColor(L"INTOPT_COLOR_BTN_OPTIMIZERESET_DOWN", kButtonDown),
                                 GetStyleColor(L"INTOPT_COLOR_BTN_OPTIMIZERESET_DISABLED", kButtonDisabled), 0, false,
                                 CZoCtrl_Button::kGradientFromNormal);
    const COLORREF text = GetStyleColor(L"INTOPT_COLOR_BTN_OPTIMIZERESET_TEXT", kButtonText);
    m_button.SetLabelColors(text, text, text, text, 0);
    m_button.SetBold(true);
    m_button.SetFontSize(kButtonFontSize);
    m_button.SetTextFormat(DT_CENTER | kSingleLine);
    int widths[5] = {};
    int index = 0;
    // Puts each possible caption on the button in turn and measures it, so that one width serves
    // all five and the button keeps its size when the state changes. The order of the keys is the
    // order of the arguments to ClusterButtonWidth. The last caption stays on the button until
    // UpdateFromCluster sets the right one.
    for (const wchar_t* key :
         {L"IDS_INTOPT_RESOLVE_BTN_TITLE", L"IDS_INTOPT_RESET_BTN_TITLE", L"IDS_INTOPT_RESULT_OPTIMAL",
          L"IDS_INTOPT_RESULT_READONLY", L"IDS_INTOPT_RESULT_UNKNOWN"})
    {
        SetButtonText(key);
        CZoCtrl_Label* label = m_button.GetLabel(0);
        widths[index++] = label != nullptr ? label->GetTextWidth(0, nullptr) : 0;
    }
    m_buttonWidth = ClusterButtonWidth(widths[0], widths[1], widths[2], widths[3], widths[4]);
}

void CListItemCtrl::SetButtonText(const wchar_t* key)
{
    // The pointer is kept, not the text, so the key must outlive its use through ButtonTextKey;
    // string literals do. A null key clears the caption.
    m_buttonTextKey = key;
    CString text = key != nullptr ? TuningText(key) : CString();
    MakeUpperText(text);
    m_button.SetLabelText(text, 0);
}

void CListItemCtrl::UpdateFromCluster(const ClusterSnapshot* reading)
{
    // Also covers a row whose content was never created.
    if (!m_button.GetSafeHwnd())
        return;
    // The reading is copied, so the row does not depend on how long the page keeps its own. Null
    // leaves an earlier reading in force.
    if (reading != nullptr)
    {
        m_reading = *reading;
        m_read = true;
    }
    // Comes before ApplyExpansion because it ends with Layout, which places the details list whose
    // bottom edge gives the row's height.
    FillDetails();
    // The state and the held flag come from the same source, either the reading or the live
    // cluster. From the cluster, one locked and no unknown setting give 1 > 0, so the row counts
    // as having held settings.
    const int state = m_read ? m_reading.state : m_cluster->GetState();
    const ClusterRowLook look = LookForClusterState(
        state, m_read ? m_reading.HasHeld() : m_cluster->GetLockedCount() + m_cluster->GetUnknownCount() > 0);
    SetButtonText(look.buttonTextKey);
    // A row is never left disabled by a refresh once its cluster can be optimised or reset again.
    m_button.EnableWindow(look.buttonEnabled && !m_running);
    if (look.detailsBox == DetailsBox::CollapsedHidden)
    {
        // A hidden box cannot be clicked, so an expanded row is closed first; otherwise the user
        // could not close it.
        if (!m_detailsBox.GetCheck())
            m_detailsBox.SetCheckAndNotify(true);
        m_detailsBox.ShowWindow(SW_HIDE);
    }
    else if (look.detailsBox == DetailsBox::Shown)
        m_detailsBox.ShowWindow(SW_SHOW);
    ApplyExpansion();
}

void CListItemCtrl::FillDetails()
{
    // Counts setting lines only, not captions. With two changeable settings and one read-only, the
    // list gets five items and the count is 3.
    m_detailsCount = 0;
    if (!m_details.GetSafeHwnd())
        return;
    m_details.RemoveAllItems();
    if (m_read)
    {
        // The settings an optimise can change, then those it may not, then those whose state is not
        // known, each under its caption.
        const std::pair<SettingHold, const wchar_t*> sections[] = {
            {SettingHold::Changeable, L"IDS_INTOPT_DETAILS_CAPTION"},
            {SettingHold::ReadOnly, L"IDS_INTOPT_DETAILS_READONLY"},
            {SettingHold::Unknown, L"IDS_INTOPT_DETAILS_UNKNOWN"},
        };
        // Goes through all the lines once per section, which groups them by hold and keeps the
        // reading's order within each group. A section without lines gets no caption.
        for (const auto& [hold, caption] : sections)
        {
            bool captioned = false;
            for (const SettingLine& line : m_reading.notOptimal)
            {
                if (line.hold != hold)
                    continue;
                if (!captioned)
                    (void)m_details.AddItem(new CListItemCtrl_Details(std::wstring(TuningText(caption).GetString())),
                                            CListItemCtrl_Details::kClassName, true);
                captioned = true;
                (void)m_details.AddItem(new CListItemCtrl_Details(line), CListItemCtrl_Details::kClassName, true);
                ++m_detailsCount;
            }
        }
    }
    Layout();
}

void CListItemCtrl::ApplyExpansion()
{
    // A row without a details box counts as collapsed, as nothing could open it.
    const bool collapsed = !m_detailsBox.GetSafeHwnd() || m_detailsBox.GetCheck();
    if (m_details.GetSafeHwnd())
        m_details.ShowWindow(collapsed ? SW_HIDE : SW_SHOW);
    // GetItemHeight hands this value to the list, so it must be set before the list is laid out
    // below.
    m_rowHeight = ClusterRowHeight(collapsed, m_details.GetSafeHwnd() ? m_details.GetBottom() : 0);
    if (m_list != nullptr && m_list->GetSafeHwnd())
        m_list->Layout();
    Redraw(false);
}

void CListItemCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    ClusterRowLayoutInput input;
    input.width = client.right;
    if (m_detailsBox.GetSafeHwnd())
        input.checkBox = {m_detailsBox.GetCheckImageWidth(), m_detailsBox.GetCheckImageHeight()};
    if (m_name.GetSafeHwnd())
        input.nameText = {m_name.GetTextWidth(0, nullptr), m_name.GetLineHeight()};
    input.buttonWidth = m_buttonWidth;
    // Takes the list's item count, captions included, since they need room too; m_detailsCount
    // would come out too small.
    input.detailLines = m_details.GetSafeHwnd() ? static_cast<int>(m_details.GetItemCount()) : 0;
    const ClusterRowLayout layout = LayOutClusterRow(input);
    Place(m_detailsBox, layout.checkBox);
    Place(m_icon, layout.icon);
    Place(m_name, layout.name);
    Place(m_details, layout.details);
    Place(m_button, layout.button);
}

void CListItemCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    FillWithColor(dc, rect, GetStyleColor(L"RGB_LISTITEMCTRL_BACKGROUND", kRowBackground));
    m_icon.DrawTo(dc, alpha);
    m_name.DrawTo(dc, alpha);
    // Without setting lines neither the box nor the list is painted, even if the box's window is
    // shown.
    if (m_detailsCount != 0 && Shown(m_detailsBox))
    {
        m_detailsBox.DrawTo(dc, alpha);
        if (!m_detailsBox.GetCheck())
            m_details.DrawTo(dc, alpha);
    }
    m_button.DrawTo(dc, alpha);
    // Painted last, over the row's lowest three pixels: with a bottom edge of 48 it covers 45 to
    // 48 and separates the row from the next.
    FillWithColor(dc, RECT{rect.left, rect.bottom - kBottomLine, rect.right, rect.bottom},
                  GetStyleColor(L"RGB_BACKGROUND", kPageBackground));
}

BOOL CListItemCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word holds the notification and the low word the id of the child that sent it.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick)
    {
        switch (LOWORD(wParam))
        {
        case kDetailsBoxId:
            // Reads the box's present check instead of switching a state of its own, so the two
            // cannot drift apart.
            ApplyExpansion();
            return TRUE;
        case kButtonId:
            OnButtonClicked();
            return TRUE;
        default:
            break;
        }
    }
    return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
}

void CListItemCtrl::OnButtonClicked()
{
    // A second click during a run is dropped; it would call BeginBusy again with only one EndRun
    // to match it.
    if (m_running || m_cluster == nullptr)
        return;
    m_running = true;
    if (m_page != nullptr)
        m_page->BeginBusy();
    m_button.EnableWindow(false);
    if (!m_detailsBox.GetCheck())
        m_detailsBox.SetCheckAndNotify(true);
    // Decides by the cluster's live state, not by the reading the row shows. Each branch must lead
    // to exactly one EndRun, at once or through a later report, or the page stays busy.
    switch (ClickForClusterState(m_cluster->GetState()))
    {
    case ClusterClick::Reset:
        // If the reset does not start, no report will follow, so the run is ended here.
        if (!m_cluster->StartReset(this))
            EndRun();
        break;
    case ClusterClick::CheckThenOptimize:
        if (m_page != nullptr)
            m_page->CheckBeforeOptimize(this);
        else
            OnCheckedBeforeOptimize();
        break;
    case ClusterClick::Nothing:
        // The row showed an older state than its cluster's: no run, so no report will end the busy state.
        EndRun();
        break;
    }
}

void CListItemCtrl::OnCheckedBeforeOptimize()
{
    // The page calls this for the rows whose cluster it checked; a row with no run under way
    // ignores it.
    if (m_running && !m_cluster->StartOptimize(this))
        EndRun();
}

void CListItemCtrl::EndRun()
{
    // Cleared before UpdateFromCluster, which keeps the button disabled while this is set.
    m_running = false;
    // The page's reading is older than the run: the cluster's own state stands until the next one.
    m_read = false;
    if (m_page != nullptr)
    {
        // The busy state ends first because UpdateHeadButtons starts a new reading only on an idle
        // page and otherwise just notes the request.
        m_page->EndBusy();
        m_page->UpdateHeadButtons();
    }
    UpdateFromCluster(nullptr);
}

// Progress is ignored; the row shows a run only through its disabled button and the page's busy
// state.
void CListItemCtrl::OnProgress(double) {}

void CListItemCtrl::OnReserved()
{
    (void)PostFromAnyThread(kRunEnded, kEndedBySecondReport, 0);
}

void CListItemCtrl::OnOptimizeDone(bool result)
{
    (void)PostFromAnyThread(kRunEnded, kEndedByOptimize, result ? 1 : 0);
}

void CListItemCtrl::OnResetDone()
{
    (void)PostFromAnyThread(kRunEnded, kEndedByReset, 0);
}

bool CListItemCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Brings the report from the cluster's thread to the window's own thread, where the controls
    // may be changed.
    if (message != kRunEnded)
        return CZoCtrl_ListItemCtrl::OnWndMsg(message, wParam, lParam, result);
    OnRunEnded();
    *result = 0;
    return true;
}

void CListItemCtrl::OnRunEnded()
{
    // The first report handled ends the run; another that arrives with no run under way is
    // dropped.
    if (!m_running)
        return;
    // The page's next reading refreshes this row's state and details; until then it shows the cluster's state.
    m_detailsBox.SetCheckAndNotify(false);
    // Whatever the box showed before, it ends checked, so the row is collapsed after a run.
    m_detailsBox.SetCheckAndNotify(true);
    EndRun();
    Redraw(false);
}
} // namespace netboost
