#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"

#include "framework/gui/SortMarkDrawing.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/CheckModule.h"
#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"

#include "toolkit/controls/ListScrollImages.h"
#include "toolkit/styles/StyleLookup.h"

#include <algorithm>

using namespace CheckDetailsView;

namespace
{
constexpr COLORREF kDefaultBackground = 0xDCDCDC;
constexpr COLORREF kLineColor1 = 0xF0F0F0;
constexpr COLORREF kLineColor2 = 0xFFFFFF;
constexpr COLORREF kOverlayBackground = 0x5A5A5A;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr RECT kInitialBarRect = {0, 0, 100, 100};
constexpr int kMarginTop = 13;
constexpr int kMarginLeft = 10;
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
constexpr float kOverlayAlpha = 0.8f;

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
    if (GetSafeHwnd())
        DestroyWindow();
    m_rows.clear();
}

bool CDefaultCheckModuleGUICtrl::CreateControl(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!Create(kClassName, L"", style, rect, parent, id))
        return false;
    SetBackgroundColor(GetStyleColor(L"DEFAULT_BACKGROUND", kDefaultBackground));
    if (m_module != nullptr)
        (void)m_head.Create(this, m_module, true, m_iconRect);
    CreateChildren();
    return true;
}

void CDefaultCheckModuleGUICtrl::OnHostAssigned()
{
    m_head.m_productMachine = m_productMachine;
    m_head.m_productIndex = m_productIndex;
    m_head.m_subModuleIndex = m_subModuleIndex;
    m_head.m_mainWindow = m_mainWindow;
    m_head.OnHostAssigned();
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
    if (!m_scrollBar.GetSafeHwnd())
        (void)m_scrollBar.Create(this, L"", WS_CHILD, kInitialBarRect, this, kScrollBarId);
    m_scrollBar.SetDrawOnParent(true, PartTarget());
    ApplyScrollBarImages(m_scrollBar, ListScrollImages());

    if (m_details != nullptr)
        m_details->GetLabels(&m_nameText, &m_countText, &m_additionalText, &m_checkBoxText);
    CreateColumn(m_nameButton, kNameColumnId, L"BTN_DETAILS_COLUMN_NAME_HEADLINE", kNameFormat);
    if (!m_countText.empty())
        CreateColumn(m_countButton, kCountColumnId, L"BTN_DETAILS_COLUMN_COUNT_HEADLINE", kColumnFormat);
    if (!m_additionalText.empty())
        CreateColumn(m_additionalButton, kAdditionalColumnId, L"BTN_DETAILS_COLUMN_ADDITIONAL_HEADLINE", kColumnFormat);
    CreateColumn(m_selectionButton, kSelectionColumnId, L"BTN_DETAILS_COLUMN_SELECTION_HEADLINE", kColumnFormat);
    UpdateHeaders();

    if (!m_overlay.GetSafeHwnd())
        (void)m_overlay.Create(L"", WS_CHILD, kSmallRect, this, kOverlayId);
    m_overlay.SetBackgroundColor(GetStyleColor(L"DETAILS_HEADCTRL_BACKGROUND_ADDITIONAL", kOverlayBackground));
    m_overlay.SetTransparent(false);
    m_overlay.SetDrawOnParent(true, PartTarget());
    m_overlay.SetFontSize(kOverlayFontSize);
    m_overlay.SetTextColor(kWhite);
    m_overlay.SetTextFormat(kOverlayFormat);

    if (m_details != nullptr)
        m_details->SortByName(!m_sort.Flipped());
    Layout();
}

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
    return ::SortMarkRect(ColumnButton(column), SortMarkPlace::kBeforeText);
}

int CDefaultCheckModuleGUICtrl::ScrollSpace()
{
    return m_scrollBar.GetSafeHwnd() ? m_scrollBar.GetBarWidth() + kScrollSpaceExtra : kScrollSpaceExtra;
}

void CDefaultCheckModuleGUICtrl::Layout()
{
    if (!m_head.GetSafeHwnd() || !GetSafeHwnd())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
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
    std::vector<int> heights;
    for (const auto& row : m_rows)
        heights.push_back(row->GetItemHeight());
    const RowPlan plan = PlanRows(heights, room, itemHeight);
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        if (i >= plan.visible)
            m_rows[i]->ShowWindow(SW_HIDE);
    }
    for (size_t i = 0; i < plan.create && m_details != nullptr; ++i)
    {
        auto row = std::make_unique<CCheckDetailListItemCtrl>(m_details, this);
        row->SetDrawOnParent(true, PartTarget());
        const UINT id = static_cast<UINT>(m_rows.size() + 1);
        if (!row->Create(CCheckDetailListItemCtrl::kClassName, L"", WS_CHILD | WS_VISIBLE, kSmallRect, this, id))
            break;
        row->CreateContent();
        row->SetBackgroundColor(id % 2 == 1 ? GetStyleColor(L"DEFAULTCTRL_LINECOLOR_1", kLineColor1)
                                            : GetStyleColor(L"DEFAULTCTRL_LINECOLOR_2", kLineColor2));
        m_rows.push_back(std::move(row));
    }
    const size_t visible = std::min(plan.visible + plan.create, m_rows.size());
    m_visibleRows = visible;

    m_lineCount = m_details != nullptr ? CountLines(*m_details, m_expanded) : 0;
    m_scrollPosition = ClampScroll(m_scrollPosition, m_lineCount, static_cast<int32_t>(visible));
    int y = 0;
    for (size_t i = 0; i < visible && i < m_rows.size(); ++i)
    {
        CCheckDetailListItemCtrl& row = *m_rows[i];
        const Line line = MapLine(*m_details, m_expanded, m_scrollPosition + static_cast<int32_t>(i), m_lineCount);
        row.Bind(line.position, line.sub, line.position >= 0 && IsExpanded(m_expanded, line.position));
        const int rowHeight = row.GetItemHeight();
        Place(row, RECT{kMarginLeft, rowsTop + y, width - scrollSpace, rowsTop + y + rowHeight});
        y += rowHeight;
    }

    if (m_scrollBar.GetSafeHwnd())
    {
        const ZoScrollInfo wanted{static_cast<UINT>(m_lineCount + 1), m_scrollBar.GetScrollInfo().minimum,
                                  m_scrollPosition, static_cast<UINT>(std::max<size_t>(1, visible))};
        if (!(m_scrollBar.GetScrollInfo() == wanted))
            m_scrollBar.SetScrollInfo(wanted, true);
        const int barWidth = m_scrollBar.GetBarWidth();
        Place(m_scrollBar,
              RECT{width - barWidth - kBarRightGap, m_head.GetBottom() + kBarTopGap, width - kBarRightGap, height});
        OnScroll(&m_scrollBar);
    }
    if (m_overlay.GetSafeHwnd() && !m_rows.empty() && visible > 0)
    {
        CCheckDetailListItemCtrl& first = *m_rows.front();
        CCheckDetailListItemCtrl& last = *m_rows[std::min(visible, m_rows.size()) - 1];
        Place(m_overlay, RECT{first.GetLeft(), first.GetTop(), first.GetLeft() + first.GetWidth(), last.GetBottom()});
    }
    Redraw(false);
}

void CDefaultCheckModuleGUICtrl::OnScroll(CZoCtrl_ScrollBar* bar)
{
    if (bar == nullptr || !bar->GetSafeHwnd() || m_details == nullptr)
        return;
    m_scrollPosition = bar->GetScrollInfo().position;
    RebindRows();
}

void CDefaultCheckModuleGUICtrl::RebindRows()
{
    for (size_t i = 0; i < m_visibleRows && i < m_rows.size(); ++i)
    {
        CCheckDetailListItemCtrl& row = *m_rows[i];
        const Line line = MapLine(*m_details, m_expanded, m_scrollPosition + static_cast<int32_t>(i), m_lineCount);
        row.Bind(line.position, line.sub, line.position >= 0 && IsExpanded(m_expanded, line.position));
    }
    Redraw(false);
}

void CDefaultCheckModuleGUICtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    FillBackground(dc, rect, alpha);
    if (m_nameButton.GetSafeHwnd())
    {
        RECT band{kMarginLeft, m_nameButton.GetTop(), rect.right - ScrollSpace() + kScrollSpaceExtra - kBarRightGap,
                  m_nameButton.GetTop() + kHeaderBandHeight};
        HBRUSH brush = CreateSolidBrush(GetStyleColor(L"DEFAULTCTRL_LINECOLOR_2", kLineColor2));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
    }
    m_head.DrawTo(dc, alpha);
    for (CZoCtrl* control : {static_cast<CZoCtrl*>(&m_additionalButton), static_cast<CZoCtrl*>(&m_selectionButton),
                             static_cast<CZoCtrl*>(&m_nameButton), static_cast<CZoCtrl*>(&m_countButton),
                             static_cast<CZoCtrl*>(&m_scrollBar)})
    {
        if (control->GetSafeHwnd())
            control->DrawTo(dc, alpha);
    }
    for (int column = kNameColumn; column <= kSelectionColumn; ++column)
    {
        if (ColumnButton(column).GetSafeHwnd())
            DrawSortMark(dc, ColumnButton(column), GetSortMark(column), SortMarkPlace::kBeforeText, alpha);
    }
    for (const auto& row : m_rows)
    {
        if (row->GetSafeHwnd() && (row->GetStyle() & WS_VISIBLE) != 0)
            row->DrawTo(dc, alpha);
    }
    if (m_overlay.GetSafeHwnd())
        m_overlay.DrawTo(dc, alpha * kOverlayAlpha);
}

void CDefaultCheckModuleGUICtrl::OnSize(UINT type, int cx, int cy)
{
    CZoCtrl::OnSize(type, cx, cy);
    Layout();
}

void CDefaultCheckModuleGUICtrl::ResetList()
{
    m_overlay.ShowWindow(SW_HIDE);
    m_expanded.clear();
    m_scrollPosition = 0;
    Layout();
}

int CDefaultCheckModuleGUICtrl::CurrentRunState()
{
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
    if (posted.event == ProductEvent::kProgress)
        ShowOverlayByRunState();
    else if (posted.index == m_subModuleIndex)
        ResetList();
    *result = 0;
    return true;
}

BOOL CDefaultCheckModuleGUICtrl::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_MOUSEWHEEL || message->message == WM_VSCROLL)
    {
        if (m_scrollBar.GetSafeHwnd())
            ::SendMessageW(m_scrollBar.GetSafeHwnd(), message->message, message->wParam, message->lParam);
        return TRUE;
    }
    return CZoCtrl::PreTranslateMessage(message);
}

BOOL CDefaultCheckModuleGUICtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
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
    m_expanded.clear();
    m_scrollPosition = 0;
    Layout();
}

void CDefaultCheckModuleGUICtrl::OnActivateClicked(CCheckDetailListItemCtrl& row)
{
    if (m_details == nullptr || row.GetEntry() < 0)
        return;
    m_details->SetActive(!m_details->IsActive(row.GetEntry(), row.GetSub(), true), row.GetEntry(), row.GetSub(), true);
    if (m_module != nullptr)
        m_module->UpdateResult();
    if (m_head.GetSafeHwnd())
        m_head.UpdateButtons(SomeEntryActive(*m_details));
    for (size_t i = 0; i < m_visibleRows && i < m_rows.size(); ++i)
        m_rows[i]->Bind(m_rows[i]->GetEntry(), m_rows[i]->GetSub(), m_rows[i]->IsExpanded());
    Redraw(false);
}

void CDefaultCheckModuleGUICtrl::OnDetailsClicked(CCheckDetailListItemCtrl& row)
{
    if (row.GetEntry() < 0)
        return;
    ToggleExpanded(m_expanded, row.GetEntry());
    Layout();
}
