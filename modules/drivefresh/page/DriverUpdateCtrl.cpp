/*
 * Builds the page in CreateControl, where the result level, the package count and the pending
 * installation pick one of three views. Each listed package has an item in m_items that lives on
 * while rows scroll; the rows in m_rows are windows bound to items by position. Changes therefore
 * go to the items first and reach the screen through m_rows.Rebind or Layout. Skip leads from the
 * note to the list, and a header click becomes a sort key that reorders m_items. The module and
 * the updater are not owned and may be null.
 */
#include "modules/drivefresh/page/DriverUpdateCtrl.h"

#include "modules/drivefresh/engine/DriverUpdater.h"
#include "modules/drivefresh/module/DrivefreshCheckModule.h"
#include "modules/drivefresh/page/DriverPageLooks.h"
#include "modules/drivefresh/page/DriverRowLayout.h"

#include "foundation/paths/LocalizedTexts.h"
#include "framework/gui/FlowRowParts.h"
#include "framework/gui/HeadIcons.h"
#include "toolkit/controls/ZoListModel.h"
#include "toolkit/styles/StyleLookup.h"

namespace drivefresh
{
namespace
{
constexpr RECT kStartRect{0, 0, 10, 10};
constexpr COLORREF kBackground = 0xDCDCDC;
constexpr COLORREF kRowBackground = 0xFFFFFF;
constexpr int kSkipHeight = 40;
constexpr int kSkipMarginBottom = 30;
constexpr int kMarginTop = 13;
constexpr int kMarginBottom = 13;
constexpr int kMarginLeft = 10;
constexpr int kLabelSize = 16;
constexpr int kHeaderSize = 12;
constexpr UINT kLeftSingleLine = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kWrapped = DT_CENTER | DT_WORDBREAK;

// Reads the control's own style bit, so a child counts as shown even while the page around it is
// still hidden. Layout can thus place children before the page appears.
bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

// Each pass replaces the first "%d" still left, so "%d devices, %d drivers" with 120 and 95 gives
// "120 devices, 95 drivers". A pattern with fewer placeholders drops the surplus values.
std::wstring FillCounts(std::wstring pattern, int first, int second)
{
    for (const int value : {first, second})
    {
        const size_t at = pattern.find(L"%d");
        if (at != std::wstring::npos)
            pattern.replace(at, 2, std::to_wstring(value));
    }
    return pattern;
}
} // namespace

CDriverUpdateCtrl::CDriverUpdateCtrl(CDrivefreshCheckModule* module, CDriverUpdater* updater, DriverRowSeams rowSeams)
    : m_module(module), m_updater(updater), m_rowSeams(std::move(rowSeams))
{
    RegisterWindowClass(kClassName, nullptr);
}

CDriverUpdateCtrl::~CDriverUpdateCtrl()
{
    // The host registration refers to m_head, a member, so it has to end before the members go.
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // The rows go before their items, the items before the updater and the page's other children.
    if (GetSafeHwnd())
        KillTimer(kFlowTimer);
    // The timer is stopped by now, so no tick can reach the items while they are cleared.
    m_rows.Clear();
    m_items.clear();
    m_updater = nullptr;
    // Destroying the window here, and not in a base destructor, means that messages sent on the
    // way still find this class's overrides and live members; m_updater is null by then.
    if (GetSafeHwnd())
        DestroyWindow();
}

std::wstring CDriverUpdateCtrl::Text(const wchar_t* key) const
{
    return LoadLocalizedString(key, true, L"Drivefresh").GetString();
}

bool CDriverUpdateCtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    (void)ApplyStyle(L"DRIVERUPDATE_GUICTRL");
    SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kBackground));
    if (m_module != nullptr)
        (void)m_head.Create(this, m_module, true,
                            GetStyleRect(HeadIcons::kDriverUpdate.key, HeadIcons::kDriverUpdate.fallback));
    const double level = m_module != nullptr ? m_module->GetResultLevel(-1) : 0.0;
    const size_t packages = m_updater != nullptr ? m_updater->GetPackageCount() : 0;
    bool judged = false;
    // A package count above 0 implies an updater, so the call needs no null check of its own.
    // Without a level or packages the record is not looked at and judged stays false.
    if (level > 0 && packages > 0)
        judged = m_updater->CheckPendingInstall(m_pending);
    m_view = ChoosePageView(level, packages, judged, m_pending.Status);
    if (m_view == DriverPageView::PendingInstallation)
    {
        CreateLabel(PendingInstallationText(Text(L"IDS_GUI_ACTIVEINST"), Text(L"IDS_GUI_ACTIVEINST_MULTI"),
                                            m_pending.Name, m_pending.TotalRestarts));
        // A button that already has a window is used again. Draw-on-parent leaves its painting to
        // PaintContent.
        if (m_skip.GetSafeHwnd() || m_skip.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kSkipId))
        {
            m_skip.SetDrawOnParent(true, this);
            ApplyDriverButtonLook(m_skip, L"BUTTON_DRIVERUPDATE_SKIP");
            m_skip.SetLabelText(Text(L"IDS_BTN_SKIP").c_str(), 0);
        }
    }
    else if (m_view == DriverPageView::PackageList)
        ShowPackageList();
    else
        CreateLabel(FillCounts(Text(L"IDS_GUI_ALLOK"), m_updater ? m_updater->GetEntityCount() : 0,
                               m_updater ? m_updater->GetSignedDriverCount() : 0));
    Layout();
    return true;
}

void CDriverUpdateCtrl::OnHostAssigned()
{
    PassHostTo(m_head);
}

void CDriverUpdateCtrl::CreateLabel(const std::wstring& text)
{
    // The label serves both the note and the all-clear text, and its window is created just once.
    if (!m_label.GetSafeHwnd() && !m_label.Create(L"", WS_CHILD | WS_VISIBLE, kStartRect, this, kLabelId))
        return;
    m_label.SetDrawOnParent(true, this);
    // The label's own colour key comes first, then the page's font colour, then the coded default.
    m_label.SetTextColor(GetStyleColor(L"DRIVERUPDATE_COLOR_FONT_LABELOK",
                                       GetStyleColor(L"DRIVERUPDATE_COLOR_FONT", kDriverFontDefault)));
    m_label.SetFontSize(kLabelSize);
    m_label.SetTextFormat(kWrapped);
    m_label.SetText(text.c_str());
    m_label.ShowWindow(SW_SHOW);
}

// Runs from CreateControl or after Skip and may run again: the items are rebuilt each time, while
// the scroll bar and the timer are set up the first time only.
void CDriverUpdateCtrl::ShowPackageList()
{
    if (m_updater == nullptr)
        return;
    for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_label), static_cast<CZoCtrl*>(&m_skip)})
    {
        if (control->GetSafeHwnd())
            control->ShowWindow(SW_HIDE);
    }
    // A judged installation is reported once; its record goes either way.
    m_updater->SendInstallFeedback(&m_pending);
    m_updater->SetPendingInstall(nullptr);
    // The feedback above reads this copy, so it may be cleared only afterwards.
    m_pending = PendingInstallRecord{};
    m_view = DriverPageView::PackageList;
    if (!m_listShown)
    {
        m_listShown = true;
        (void)m_rows.CreateScrollBar(this, kScrollBarId, WS_CHILD, kStartRect);
        SetTimer(kFlowTimer, kFlowTickMs);
    }
    // No row shows an item while the items change.
    for (size_t i = 0; i < m_rows.RowCount(); ++i)
        m_rows.RowAs<CDriverPackageCtrl>(i)->Bind(nullptr, false);
    // The rows were given plain pointers to these items. Clearing before they are unbound would
    // leave them pointing at destroyed objects.
    m_items.clear();
    const std::vector<DriverPackageRecord> packages = m_updater->GetPackages();
    for (const DriverPackageRecord& package : packages)
        m_items.push_back(std::make_unique<CDriverItem>(m_updater, package, this, m_rowSeams));
    // Without packages no headers are created, and Layout then starts the list right at the top
    // margin.
    if (!packages.empty())
        CreateHeaders();
    m_headers.Reset();
    Invalidate(FALSE);
    // Key 0 is name ascending, the state m_headers starts in, so marks and order agree. Sorting
    // only reorders m_items; the Layout after it brings the new order to the rows.
    SortItems(0);
    Layout();
}

void CDriverUpdateCtrl::CreateHeaders()
{
    const COLORREF font = GetStyleColor(L"DRIVERUPDATE_COLOR_FONT", kDriverFontDefault);
    m_headers.Create(*this,
                     {{static_cast<int>(DriverColumn::Name), kNameHeaderId, L"BTN_DRIVERUPDATE_COLUMN_NAME",
                       Text(L"IDS_NAME"), kLeftSingleLine},
                      {static_cast<int>(DriverColumn::Class), kClassHeaderId, L"BTN_DRIVERUPDATE_COLUMN_CLASS",
                       Text(L"IDS_CLASS"), kLeftSingleLine},
                      {static_cast<int>(DriverColumn::Status), kStatusHeaderId, L"BTN_DRIVERUPDATE_COLUMN_STATE",
                       Text(L"IDS_STATUS"), kLeftSingleLine}},
                     kHeaderSize, font);
    CreateFlowIgnoreHeading(*this, m_ignoreHeader, kIgnoreHeaderId, kHeaderSize, font, Text(L"IDS_IGNORE"));
}

CZoCtrl_Button& CDriverUpdateCtrl::Header(DriverColumn column)
{
    return m_headers.Button(static_cast<int>(column));
}

// The index counts the rows on screen, not the packages: after scrolling, row 0 may show a later
// item. Null when the index is past the shown rows or the list is not up.
CDriverPackageCtrl* CDriverUpdateCtrl::GetRow(size_t index) const
{
    return index < GetRowCount() ? m_rows.RowAs<CDriverPackageCtrl>(index) : nullptr;
}

// An id of 1 gives the window id 1001. The callback lets a row ask for all shown rows to be bound
// again.
std::unique_ptr<CZoCtrl> CDriverUpdateCtrl::MakeRow(UINT id)
{
    return CreatedRow(std::make_unique<CDriverPackageCtrl>([this] { m_rows.Rebind(); }), *this, kFirstRowId + id - 1,
                      this);
}

void CDriverUpdateCtrl::BindRow(CZoCtrl& row, int32_t line)
{
    // A line outside the list binds the row to nothing. The sign is tested before the cast, since
    // a negative line would turn into a huge index.
    const bool listed = line >= 0 && static_cast<size_t>(line) < m_items.size();
    static_cast<CDriverPackageCtrl&>(row).Bind(listed ? m_items[static_cast<size_t>(line)].get() : nullptr,
                                               listed && static_cast<size_t>(line) + 1 == m_items.size());
}

// Moves the owning pointers and not the items, so an item keeps its address and its running flow
// through a sort.
void CDriverUpdateCtrl::SortItems(int key)
{
    ZoList::SortByOrder(
        m_items, [](const std::unique_ptr<CDriverItem>& item) { return item->Order(); },
        [key](const DriverRowOrder& item, const DriverRowOrder& previous) {
            return IsRowInOrderAfter(item, previous, key);
        });
}

// Drives the items' flows every 100 ms, also for packages scrolled out of view; other timers go to
// the base class.
void CDriverUpdateCtrl::OnTimer(UINT_PTR id)
{
    if (id != kFlowTimer)
    {
        CZoCtrl::OnTimer(id);
        return;
    }
    // The items' steps run here, on the UI thread; a row shows what its item has now.
    const ULONGLONG now = GetTickCount64();
    const HWND owner = ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    bool changed = false;
    // Tick stands before "|| changed" on purpose: the other way round, the first item that reports
    // a change would keep the later ones from getting their step.
    for (size_t i = 0; i < m_items.size(); ++i)
        changed = m_items[i]->Tick(now, owner) || changed;
    // One rebind after the loop covers the changes of all items in this tick.
    if (changed)
        m_rows.Rebind();
}

// The header buttons keep the direction and Click returns it; Status with the flag set gives 2 * 2
// + 1 = 5.
void CDriverUpdateCtrl::OnSortClicked(DriverColumn column)
{
    const int key = DriverSortKey(column, m_headers.Click(static_cast<int>(column)));
    Invalidate(FALSE);
    SortItems(key);
    Layout();
}

// The updater's record is cleared first, but m_pending still holds the page's copy, which
// ShowPackageList needs for the feedback.
void CDriverUpdateCtrl::OnSkipClicked()
{
    if (m_updater != nullptr)
        m_updater->SetPendingInstall(nullptr);
    ShowPackageList();
    Layout();
}

BOOL CDriverUpdateCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && LOWORD(wParam) == kSkipId)
    {
        OnSkipClicked();
        return TRUE;
    }
    // ColumnOfClick gives a negative value for commands that are no header click; these go on to
    // the base class. Column 0 is a valid header, hence the test for >= 0.
    if (const int column = m_headers.ColumnOfClick(wParam); column >= 0)
    {
        OnSortClicked(static_cast<DriverColumn>(column));
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

// Works on the items, so packages without a row on screen are disabled too. The rows follow with
// the rebind.
void CDriverUpdateCtrl::DisableOtherRows(int packageId)
{
    for (const std::unique_ptr<CDriverItem>& item : m_items)
        if (item->GetPackageId() != packageId)
            item->Disable();
    m_rows.Rebind();
}

// Enables every item, including the one DisableOtherRows left alone.
void CDriverUpdateCtrl::EnableRows()
{
    for (const std::unique_ptr<CDriverItem>& item : m_items)
        item->Enable();
    m_rows.Rebind();
}

// TRUE ends the message here once the list has used the wheel; before the list is up, nothing is
// taken.
BOOL CDriverUpdateCtrl::PreTranslateMessage(MSG* message)
{
    return m_listShown && m_rows.ForwardWheel(*message) ? TRUE : FALSE;
}

// Works downwards: top moves below the head, the margin and the headers as each takes its space.
// Without a window it does nothing, and it can be repeated after every change of content or size.
void CDriverUpdateCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    int top = 0;
    if (m_head.GetSafeHwnd())
    {
        PlaceChild(m_head, RECT{0, 0, width, m_head.GetHeight()});
        top = m_head.GetHeight();
    }
    const int left = GetStyleInt(L"DETAILS_MARGIN_LEFT", kMarginLeft);
    top += GetStyleInt(L"DETAILS_MARGIN_TOP", kMarginTop);
    const int bottom = height - GetStyleInt(L"DETAILS_MARGIN_BOTTOM", kMarginBottom);
    const int buttonWidth = GetStyleInt(L"DRIVERUPDATE_BTN_WIDTH", kDriverButtonWidth);
    if (Shown(m_skip))
    {
        // With a height of 600 and the coded defaults the button stands from 530 to 570 and the
        // label ends at 517.
        const int skipBottom = height - GetStyleInt(L"DRIVERUPDATE_BTNSKIP_MARGIN_BOTTOM", kSkipMarginBottom);
        const int skipLeft = (width - buttonWidth) / 2;
        PlaceChild(m_skip, RECT{skipLeft, skipBottom - kSkipHeight, skipLeft + buttonWidth, skipBottom});
        PlaceChild(m_label, RECT{left, top, width - left, skipBottom - kSkipHeight - kMarginBottom});
    }
    else if (Shown(m_label))
        PlaceChild(m_label, RECT{left, top, width - left, bottom});
    if (m_listShown)
    {
        const int listWidth = width - 2 * left;
        if (Header(DriverColumn::Name).GetSafeHwnd())
        {
            // The headers stand over the rows' own columns.
            const DriverRowColumns columns = PlaceRowColumns(listWidth, kHeaderHeight, buttonWidth);
            // Takes only left and right from a column and sets the height itself, so the vertical
            // split of name and device line does not matter here.
            const auto over = [left, top](const RECT& column) {
                return RECT{left + column.left, top, left + column.right, top + kHeaderHeight};
            };
            PlaceChild(Header(DriverColumn::Name), over(RECT{columns.name.left, 0, columns.name.right, 0}));
            PlaceChild(Header(DriverColumn::Class), over(columns.deviceClass));
            PlaceChild(Header(DriverColumn::Status), over(columns.status));
            PlaceChild(m_ignoreHeader, over(columns.ignore));
            // The rows start below the headers, so this has to come before the list gets its
            // rectangle.
            top += kHeaderHeight;
        }
        // Where the list needs its bar, the rows keep room for it at their right.
        (void)m_rows.ShowListLines(static_cast<int32_t>(m_items.size()), RECT{left, top, left + listWidth, bottom},
                                   [](int32_t) { return CDriverPackageCtrl::kHeight; });
    }
    Invalidate(FALSE);
}

// Paints from back to front. The children draw on the page, so one left out here would not appear.
void CDriverUpdateCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    if (Shown(Header(DriverColumn::Name)))
    {
        const int left = GetStyleInt(L"DETAILS_MARGIN_LEFT", kMarginLeft);
        // The strip spans the whole list width, so the button column, which has no header, gets
        // the row colour as well.
        const RECT strip{left, Header(DriverColumn::Name).GetTop(), rect.right - left,
                         Header(DriverColumn::Name).GetBottom()};
        FillWithColor(dc, strip, GetStyleColor(L"DRIVERUPDATE_COLOR_ROW_BG", kRowBackground));
    }
    for (CZoCtrl* child :
         {static_cast<CZoCtrl*>(&m_head), static_cast<CZoCtrl*>(&m_label), static_cast<CZoCtrl*>(&m_skip),
          static_cast<CZoCtrl*>(&m_ignoreHeader), static_cast<CZoCtrl*>(&m_rows.ScrollBar())})
    {
        if (Shown(*child))
            child->DrawTo(dc, alpha);
    }
    if (m_listShown)
        m_rows.DrawRows(dc, alpha);
    m_headers.Draw(dc, alpha);
}

void CDriverUpdateCtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (!show && m_module != nullptr)
        m_module->UpdateResult();
}
} // namespace drivefresh
