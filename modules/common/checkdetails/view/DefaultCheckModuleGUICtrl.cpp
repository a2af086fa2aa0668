/*
 * Runs a page of findings as a list of recycled rows under a head and clickable column buttons.
 * Layout is the centre: it places the parts, recounts the lines and hands them to m_list, which
 * uses MakeRow for new rows and BindRow to fill them from m_details. Clicks change the sort order,
 * the ticks or m_expanded, and then lay out again or rebind. m_expanded holds display positions,
 * so it is emptied whenever the order or the findings may have changed. Product events are handled
 * as window messages, and the run state decides whether the overlay covers the rows.
 */
#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"

#include "framework/gui/SortMarkDrawing.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/CheckModule.h"
#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"

#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

using namespace CheckDetailsView;

namespace
{
// A COLORREF keeps blue in its high byte and red in its low one. These greys read the same either
// way, but a real colour has to be written as 0xBBGGRR.
constexpr COLORREF kDefaultBackground = 0xDCDCDC;
constexpr COLORREF kLineColor1 = 0xF0F0F0;
constexpr COLORREF kLineColor2 = 0xFFFFFF;
constexpr COLORREF kOverlayBackground = 0x5A5A5A;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr RECT kInitialBarRect = {0, 0, 100, 100};
constexpr int kMarginTop = 13;
constexpr int kMarginLeft = 10;
// Always part of ScrollSpace, even while there is no scroll bar window, so the columns and rows
// keep this distance from the right edge.
constexpr int kScrollSpaceExtra = 10;
constexpr int kBarRightGap = 5;
constexpr int kBarTopGap = 10;
constexpr int kHeaderFontSize = 12;
constexpr int kNarrowFontSize = 10;
constexpr int kOverlayFontSize = 16;
constexpr int kHeaderBandHeight = 20;
constexpr UINT kNameFormat = 0x8824;
constexpr UINT kColumnFormat = 0x8825;
constexpr UINT kOverlayFormat = 0x825;
// Multiplied by the page's own alpha in PaintContent, so the overlay fades together with the page
// and the rows stay faintly visible beneath it.
constexpr float kOverlayAlpha = 0.8f;

// SetWindowPos wants a size, not a right and bottom edge, hence the subtractions. SWP_NOZORDER
// makes it ignore the null insert-after handle.
void Place(CZoCtrl& control, const RECT& rect)
{
    control.SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace

CDefaultCheckModuleGUICtrl::CDefaultCheckModuleGUICtrl(CCheckModule* module, CCheckDetails* details,
                                                       const RECT& iconRect)
    : m_module(module), m_details(details), m_iconRect(iconRect)
{
    RegisterWindowClass(kClassName, nullptr);
}

CDefaultCheckModuleGUICtrl::~CDefaultCheckModuleGUICtrl()
{
    // No product event may reach a page or its head that is going; one in
    // delivery has returned by then. The head follows the product from its
    // own creation but leaves it only here, with the page that owns it.
    m_events.Unregister();
    if (m_productMachine != nullptr)
        m_productMachine->RemoveProductHost(&m_head);
    // Destroying the window here, while the object is still a complete page, lets messages sent
    // during destruction reach this class's overrides and its living members. The rows are cleared
    // only afterwards.
    if (GetSafeHwnd())
        DestroyWindow();
    m_list.Clear();
}

bool CDefaultCheckModuleGUICtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kDefaultBackground));
    // Layout returns early while the head has no window, so a page without a module is created but
    // its parts are never placed. The head must also exist before CreateChildren, which ends in a
    // Layout.
    if (m_module != nullptr)
        (void)m_head.Create(this, m_module, true, m_iconRect);
    CreateChildren();
    return true;
}

void CDefaultCheckModuleGUICtrl::OnHostAssigned()
{
    PassHostTo(m_head);
    // The registration check makes a repeated call harmless: the page is not registered with the
    // machine a second time.
    if (m_productMachine != nullptr && !m_events.IsRegistered())
        (void)m_events.Register(m_productMachine, m_productIndex);
}

CWnd* CDefaultCheckModuleGUICtrl::PartTarget()
{
    // The parts draw where the page itself is drawn: on the page's own window unless the page is
    // drawn by a target of its own. Its parent is no target: the parts would land offset by
    // the page's place in it (the tab control's page stack puts it beside the tabs).
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CDefaultCheckModuleGUICtrl::CreateColumn(CZoCtrl_Button& button, UINT id, const wchar_t* styleKey, UINT format)
{
    // The window is made only once, while the styling below is applied on every call. The fixed
    // font, colour and format are used only if the skin has no style for the key.
    if (!button.GetSafeHwnd())
        (void)button.Create(L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id);
    button.SetDrawOnParent(true, PartTarget());
    if (!button.ApplyStyle(styleKey))
    {
        button.SetFontSize(kHeaderFontSize);
        button.SetTextColor(GetStyleColor(L"DEFAULTCTRL_FONTCOLOR", kDefaultFontColor));
        button.SetTextFormat(format);
    }
    button.SetMouseCursor(true, IDC_HAND);
    // The page draws the column's sort mark in this room before the label.
    KeepSortMarkRoom(button);
}

void CDefaultCheckModuleGUICtrl::CreateChildren()
{
    if (!ApplyStyle(L"DETAILSCTRL_DEFAULT"))
        SetTransparent(false);
    if (m_head.GetSafeHwnd())
    {
        m_head.ShowWindow(SW_HIDE);
        m_head.ShowWindow(SW_SHOW);
    }
    (void)m_list.CreateScrollBar(PartTarget(), kScrollBarId, WS_CHILD, kInitialBarRect);

    // The labels decide which columns exist. An empty count or additional text leaves that button
    // without a window, and the rest of the page tests the window handle to learn whether the
    // column is there.
    if (m_details != nullptr)
        m_details->GetLabels(&m_nameText, &m_countText, &m_additionalText, &m_checkBoxText);
    CreateColumn(m_nameButton, kNameColumnId, L"BTN_DETAILS_COLUMN_NAME_HEADLINE", kNameFormat);
    if (!m_countText.empty())
        CreateColumn(m_countButton, kCountColumnId, L"BTN_DETAILS_COLUMN_COUNT_HEADLINE", kColumnFormat);
    if (!m_additionalText.empty())
        CreateColumn(m_additionalButton, kAdditionalColumnId, L"BTN_DETAILS_COLUMN_ADDITIONAL_HEADLINE", kColumnFormat);
    CreateColumn(m_selectionButton, kSelectionColumnId, L"BTN_DETAILS_COLUMN_SELECTION_HEADLINE", kColumnFormat);
    UpdateHeaders();

    // Created without WS_VISIBLE, so the overlay stays hidden until a running state shows it.
    if (!m_overlay.GetSafeHwnd())
        (void)m_overlay.Create(L"", WS_CHILD, kSmallRect, this, kOverlayId);
    m_overlay.SetBackgroundColor(GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kOverlayBackground));
    m_overlay.SetTransparent(false);
    m_overlay.SetDrawOnParent(true, PartTarget());
    m_overlay.SetFontSize(kOverlayFontSize);
    m_overlay.SetTextColor(kWhite);
    m_overlay.SetTextFormat(kOverlayFormat);

    // Sorting comes before Layout because Layout binds the rows to display positions. The
    // direction is the negated flip state, the same reading OnColumnClicked uses.
    if (m_details != nullptr)
        m_details->SortByName(!m_sort.Flipped());
    Layout();
}

// Any number outside the three cases, not just kNameColumn, yields the name button.
CZoCtrl_Button& CDefaultCheckModuleGUICtrl::ColumnButton(int column)
{
    switch (column)
    {
    case kCountColumn:
        return m_countButton;
    case kAdditionalColumn:
        return m_additionalButton;
    case kSelectionColumn:
        return m_selectionButton;
    default:
        return m_nameButton;
    }
}

void CDefaultCheckModuleGUICtrl::UpdateHeaders()
{
    // The order must match the Column enum, since the loop uses the column number as the index.
    // Buttons of absent columns have no window and are skipped.
    const std::wstring* labels[] = {&m_nameText, &m_countText, &m_additionalText, &m_checkBoxText};
    for (int column = kNameColumn; column <= kSelectionColumn; ++column)
    {
        CZoCtrl_Button& button = ColumnButton(column);
        if (button.GetSafeHwnd())
            button.SetLabelText(labels[column]->c_str(), 0);
    }
}

RECT CDefaultCheckModuleGUICtrl::SortMarkRect(int column)
{
    // The leading :: is required: inside the class the plain name finds this one-argument member
    // and hides the free function.
    return ::SortMarkRect(ColumnButton(column), SortMarkPlace::kBeforeText);
}

int CDefaultCheckModuleGUICtrl::ScrollSpace()
{
    return ScrollBar().GetSafeHwnd() ? ScrollBar().GetBarWidth() + kScrollSpaceExtra : kScrollSpaceExtra;
}

void CDefaultCheckModuleGUICtrl::Layout()
{
    // WM_SIZE already arrives while the page's window is being created, before the head exists;
    // this guard makes such early calls do nothing.
    if (!m_head.GetSafeHwnd() || !GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    // The head keeps its own height and is stretched only in width. It must be placed first,
    // because everything below is measured from its bottom edge.
    Place(m_head, RECT{0, 0, width, m_head.GetHeight()});
    const int scrollSpace = ScrollSpace();
    const int top = GetStyleInt(L"DETAILS_MARGIN_TOP", kMarginTop) + m_head.GetBottom();
    const int nameLeft = GetStyleInt(L"CHECKDETAILSCTRL_COLUMN1_FROMLEFT", kNameLeft);

    const ColumnPlaces places = PlaceColumns(width, scrollSpace, top, nameLeft, m_countButton.GetSafeHwnd() != nullptr,
                                             m_additionalButton.GetSafeHwnd() != nullptr);
    Place(m_selectionButton, places.selection);
    if (m_selectionButton.GetWidth() < m_selectionButton.GetPreferredWidth())
        m_selectionButton.SetFontSize(m_selectionButton.GetFontSize() - 2);
    if (m_additionalButton.GetSafeHwnd())
    {
        Place(m_additionalButton, places.additional);
        if (m_additionalButton.GetWidth() < m_additionalButton.GetPreferredWidth())
            m_additionalButton.SetFontSize(kNarrowFontSize);
    }
    if (m_countButton.GetSafeHwnd())
        Place(m_countButton, places.count);
    Place(m_nameButton, places.name);

    const int rowsTop = top + kHeaderHeight;
    const int room = height - rowsTop;
    const int itemHeight = GetStyleInt(L"CHECKDETAILS_ITEMHEIGHT", CCheckDetailListItemCtrl::kDefaultItemHeight);
    // Hidden rows are included too, because PlanRows makes new rows only when all existing ones
    // are shown.
    std::vector<int> heights;
    for (size_t i = 0; i < m_list.RowCount(); ++i)
        heights.push_back(GetRow(i)->GetItemHeight());
    const RowPlan plan = PlanRows(heights, room, itemHeight);
    // Without details only existing rows are asked for, as MakeRow would return null for a new
    // one. With a width of 600 and a 17 pixel bar, ScrollSpace is 27, so the rows run from 10 to
    // 573 and the bar from 578 to 595.
    m_list.ShowRows(m_details != nullptr ? plan.visible + plan.create : plan.visible, kMarginLeft, rowsTop,
                    width - scrollSpace - kMarginLeft, itemHeight);
    const size_t visible = m_list.ShownRows();

    // Must be refreshed before SetLines, since BindRow passes m_lineCount to MapLine as the upper
    // limit. The scroll position is clamped against the new count, so collapsing an entry near the
    // end pulls the list back instead of leaving empty rows.
    m_lineCount = m_details != nullptr ? CountLines(*m_details, m_expanded) : 0;
    const int32_t first = ClampScroll(m_list.First(), m_lineCount, static_cast<int32_t>(visible));
    const int barWidth = ScrollBar().GetBarWidth();
    m_list.SetLines(
        m_lineCount, first,
        RECT{width - barWidth - kBarRightGap, m_head.GetBottom() + kBarTopGap, width - kBarRightGap, height});
    // Covers the span from the first to the last shown row. The check for zero also protects
    // visible - 1, which is unsigned and would wrap round.
    if (m_overlay.GetSafeHwnd() && visible > 0)
    {
        CCheckDetailListItemCtrl& top = *GetRow(0);
        CCheckDetailListItemCtrl& bottom = *GetRow(visible - 1);
        Place(m_overlay, RECT{top.GetLeft(), top.GetTop(), top.GetLeft() + top.GetWidth(), bottom.GetBottom()});
    }
    Redraw(false);
}

std::unique_ptr<CZoCtrl> CDefaultCheckModuleGUICtrl::MakeRow(UINT id)
{
    if (m_details == nullptr)
        return nullptr;
    std::unique_ptr<CZoCtrl> row =
        CreatedRow(std::make_unique<CCheckDetailListItemCtrl>(m_details, this), *this, id, PartTarget());
    // The stripe follows the row's id, not the line it shows. BindRow leaves it alone, so the
    // stripes stay in place while the content scrolls through them.
    if (row)
        row->SetBackgroundColor(id % 2 == 1 ? GetStyleColor(L"DEFAULTCTRL_LINECOLOR_1", kLineColor1)
                                            : GetStyleColor(L"DEFAULTCTRL_LINECOLOR_2", kLineColor2));
    return row;
}

void CDefaultCheckModuleGUICtrl::BindRow(CZoCtrl& row, int32_t line)
{
    // The cast holds because MakeRow, the list's only row factory, creates nothing but this type.
    auto& detailRow = static_cast<CCheckDetailListItemCtrl&>(row);
    if (m_details == nullptr)
    {
        detailRow.Bind(-1, -1, false);
        return;
    }
    const Line shown = MapLine(*m_details, m_expanded, line, m_lineCount);
    // A line past the end maps to position -1, which hides the row; the test in front keeps -1
    // from being looked up as an expanded position.
    detailRow.Bind(shown.position, shown.sub, shown.position >= 0 && IsExpanded(m_expanded, shown.position));
}

void CDefaultCheckModuleGUICtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    if (m_nameButton.GetSafeHwnd())
    {
        // The right edge works out to where the scroll bar begins: 600 - 27 + 10 - 5 = 578 for a
        // 17 pixel bar. The band therefore runs behind all headers without going under the bar.
        RECT band{kMarginLeft, m_nameButton.GetTop(), rect.right - ScrollSpace() + kScrollSpaceExtra - kBarRightGap,
                  m_nameButton.GetTop() + kHeaderBandHeight};
        HBRUSH brush = CreateSolidBrush(GetStyleColor(L"DEFAULTCTRL_LINECOLOR_2", kLineColor2));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    m_head.DrawTo(dc, alpha);
    for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_additionalButton), static_cast<CZoCtrl*>(&m_selectionButton),
                             static_cast<CZoCtrl*>(&m_nameButton), static_cast<CZoCtrl*>(&m_countButton),
                             static_cast<CZoCtrl*>(&ScrollBar())})
    {
        if (control->GetSafeHwnd())
            control->DrawTo(dc, alpha);
    }
    // Marks are drawn after the buttons, in the room CreateColumn reserved before each label;
    // drawn earlier, they could be painted over.
    for (int column = kNameColumn; column <= kSelectionColumn; ++column)
    {
        if (ColumnButton(column).GetSafeHwnd())
            DrawSortMark(dc, ColumnButton(column), GetSortMark(column), SortMarkPlace::kBeforeText, alpha);
    }
    m_list.DrawRows(dc, alpha);
    // Has to come last so that it lies over the rows.
    if (m_overlay.GetSafeHwnd())
        m_overlay.DrawTo(dc, alpha * kOverlayAlpha);
}

void CDefaultCheckModuleGUICtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

// Returns the list to its starting view: uncovered, collapsed and scrolled to the top. Layout then
// recounts the lines and binds the rows again, which is how changed findings become visible.
void CDefaultCheckModuleGUICtrl::ResetList()
{
    m_overlay.ShowWindow(SW_HIDE);
    m_expanded.clear();
    m_list.SetFirst(0);
    Layout();
}

int CDefaultCheckModuleGUICtrl::CurrentRunState()
{
    // A missing machine or product counts as the initial state, so callers treat the page as not
    // running and leave the overlay hidden.
    if (m_productMachine == nullptr)
        return ModuleState::kInitial;
    INorviProductState* product = m_productMachine->GetProductState(m_productIndex);
    return product != nullptr ? product->GetSubModuleState(m_subModuleIndex) : ModuleState::kInitial;
}

void CDefaultCheckModuleGUICtrl::ShowOverlayByRunState()
{
    if (!m_overlay.GetSafeHwnd())
        return;
    const int state = CurrentRunState();
    const bool running = state == ModuleState::kChecking || state == ModuleState::kResolving;
    m_overlay.ShowWindow(running ? SW_SHOW : SW_HIDE);
    Redraw(false);
}

void CDefaultCheckModuleGUICtrl::OnShowWindow(BOOL show, UINT status)
{
    CZoCtrl::OnShowWindow(show, status);
    if (!show)
    {
        if (m_head.GetSafeHwnd())
            m_head.ShowWindow(SW_HIDE);
        if (m_module != nullptr)
            m_module->UpdateResult();
        return;
    }
    if (m_head.GetSafeHwnd())
        m_head.ShowWindow(SW_SHOW);
    // While a check or solve runs, the list is only covered and keeps its expansion and scroll
    // position. In any other state, showing the page resets both.
    const int state = CurrentRunState();
    if (m_overlay.GetSafeHwnd() && (state == ModuleState::kChecking || state == ModuleState::kResolving))
    {
        m_overlay.ShowWindow(SW_SHOW);
        return;
    }
    ResetList();
}

bool CDefaultCheckModuleGUICtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != kProductEvent)
        return CZoCtrl::OnWndMsg(message, wParam, lParam, result);
    const ProductEventPoster::Event posted = m_events.Take(wParam, lParam);
    // Progress is not filtered by index, because ShowOverlayByRunState reads this page's own
    // sub-module state anyway. The end events do need the filter: another sub-module finishing
    // must not collapse and scroll this list.
    if (posted.event == ProductEvent::kProgress)
        ShowOverlayByRunState();
    else if (posted.index == m_subModuleIndex)
        ResetList();
    *result = 0;
    return true;
}

BOOL CDefaultCheckModuleGUICtrl::PreTranslateMessage(MSG* message)
{
    // The wheel is offered to the list before normal dispatch, so it can scroll even when a child
    // control would receive the message. TRUE stops further handling.
    if (m_list.ForwardWheel(*message))
        return TRUE;
    return CZoCtrl::PreTranslateMessage(message);
}

BOOL CDefaultCheckModuleGUICtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // Relies on the four ids being consecutive and in Column order: 3040 - 3038 = 2 is
    // kAdditionalColumn. A new column needs its id and enum value kept in step.
    if (HIWORD(wParam) == CZoCtrl_Button::kNotifyClick && id >= kNameColumnId && id <= kSelectionColumnId)
    {
        OnColumnClicked(static_cast<int>(id - kNameColumnId));
        return TRUE;
    }
    return CZoCtrl::OnCommand(wParam, lParam);
}

void CDefaultCheckModuleGUICtrl::OnColumnClicked(int column)
{
    if (m_details == nullptr)
        return;
    const bool ascending = !m_sort.Click(column);
    UpdateHeaders();
    switch (column)
    {
    case kNameColumn:
        m_details->SortByName(ascending);
        break;
    case kCountColumn:
        m_details->SortByCount(ascending);
        break;
    case kAdditionalColumn:
        m_details->SortByAdditional(ascending);
        break;
    default:
        m_details->SortByActive(ascending);
        break;
    }
    // After sorting, a display position may belong to a different entry, so keeping the old
    // positions would expand the wrong ones.
    m_expanded.clear();
    m_list.SetFirst(0);
    Layout();
}

void CDefaultCheckModuleGUICtrl::OnActivateClicked(CCheckDetailListItemCtrl& row)
{
    if (m_details == nullptr || row.GetEntry() < 0)
        return;
    // Reads the current tick and writes its opposite, for the entry itself when the sub-entry
    // number is -1.
    m_details->SetActive(!m_details->IsActive(row.GetEntry(), row.GetSub(), true), row.GetEntry(), row.GetSub(), true);
    if (m_module != nullptr)
        m_module->UpdateResult();
    // The head's buttons depend on whether at least one entry is still ticked, so this has to
    // follow SetActive.
    if (m_head.GetSafeHwnd())
        m_head.UpdateButtons(SomeEntryActive(*m_details));
    // Each shown row is bound again to the entry it already has, which refreshes its content. No
    // Layout is needed: ticks do not affect the line count, which depends on entries and expansion
    // alone.
    for (size_t i = 0; i < GetVisibleRowCount(); ++i)
        GetRow(i)->Bind(GetRow(i)->GetEntry(), GetRow(i)->GetSub(), GetRow(i)->IsExpanded());
    Redraw(false);
}

void CDefaultCheckModuleGUICtrl::OnDetailsClicked(CCheckDetailListItemCtrl& row)
{
    if (row.GetEntry() < 0)
        return;
    // Works for a sub-entry's row as well, since GetEntry gives the position of its parent. Layout
    // is needed here because the toggle changes the number of lines.
    ToggleExpanded(m_expanded, row.GetEntry());
    Layout();
}
