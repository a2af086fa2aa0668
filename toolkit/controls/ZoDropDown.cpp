/*
 * Implements the popup list that opens below a combo box. Attach binds the list to a combo box and
 * empties it, AddItem fills it with labels, and Open shows it and lets Layout stack them in rows.
 * Mouse moves track the hovered row, and releasing the button hands that row's text to the combo
 * box and notifies its parent. Layout and the hit test both derive rows from the combo box's item
 * height, so they must keep the same arithmetic.
 */
#include "toolkit/controls/ZoDropDown.h"

#include "toolkit/controls/ZoComboBox.h"

#include <algorithm>

namespace
{
constexpr DWORD kWindowExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
// Item labels are disabled so that the mouse reaches the list itself.
constexpr DWORD kItemStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
constexpr RECT kStartRect{0, 0, 10, 10};
// Moving the rows draws nothing by itself; Layout repaints once after the last one.
constexpr UINT kItemPlacement = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
constexpr int kWidthExtra = 5;
constexpr int kGapBelow = 2;
} // namespace

RECT ComboDropRect(const RECT& combo, int widestText, int itemCount, int itemHeight)
{
    // The list keeps the combo box's right edge and grows to the left. A combo box from 100 to 200
    // with its bottom at 40, a widest text of 150 and 5 items of 20 gives left 45, top 42, right
    // 200, bottom 142.
    const int width = std::max<int>(combo.right - combo.left, widestText + kWidthExtra);
    const int top = combo.bottom + kGapBelow;
    return RECT{combo.right - width, top, combo.right, top + itemCount * itemHeight};
}

int ComboItemAt(int y, int itemCount, int itemHeight)
{
    for (int i = 0; i < itemCount; ++i)
    {
        const int top = i * itemHeight;
        // Both comparisons are strict, so the first pixel row of an item belongs to none: at a
        // height of 20, y = 20 gives -1 and y = 21 gives item 1.
        if (top < y && y < top + itemHeight)
            return i;
    }
    return -1;
}

CZoCtrl_ComboBox_Overlay::CZoCtrl_ComboBox_Overlay()
{
    m_mapsKillFocus = true;
    // The list paints its own background: a snapshot of its owner would be the wrong pixels.
    m_transparent = false;
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl_ComboBox_Overlay::~CZoCtrl_ComboBox_Overlay()
{
    m_items.clear();
}

void CZoCtrl_ComboBox_Overlay::Attach(CZoCtrl_ComboBox* combo)
{
    // The window is created on the first call and reused afterwards, so its owner remains the
    // first combo box's window. If creation fails, m_combo keeps its earlier value.
    if (!m_hWnd)
    {
        m_rect = kStartRect;
        const HWND owner = combo ? combo->GetSafeHwnd() : nullptr;
        if (!CreateEx(kWindowExStyle, kClassName, L"", WS_POPUP, kStartRect, owner, 0))
            return;
    }
    RemoveAllItems();
    CWnd::ShowWindow(SW_HIDE);
    m_open = false;
    m_combo = combo;
}

CZoCtrl_Label* CZoCtrl_ComboBox_Overlay::GetItem(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
}

int CZoCtrl_ComboBox_Overlay::AddItem(const CString& text)
{
    auto item = std::make_unique<CZoCtrl_Label>();
    if (m_hWnd)
    {
        // Ids start at 1 and follow the order of adding.
        const UINT id = static_cast<UINT>(m_items.size()) + 1;
        if (item->Create(L"", kItemStyle, kStartRect, this, id))
        {
            item->SetDrawOnParent(true, this);
            item->SetTextFormat(kItemFormat);
            item->SetTextColor(m_itemTextColor);
            item->SetBackgroundColor(m_itemBackground);
            item->SetText(text);
        }
    }
    // The label is stored even when it has no window, so indexes and the count stay in step;
    // layout and painting skip such labels.
    m_items.push_back(std::move(item));
    return GetItemCount() - 1;
}

void CZoCtrl_ComboBox_Overlay::RemoveAllItems()
{
    // Reset along with the items, or the old index would point into the next set of items.
    m_hovered = kNoItem;
    m_items.clear();
}

void CZoCtrl_ComboBox_Overlay::SetColors(COLORREF text, COLORREF hoveredText, COLORREF listBackground,
                                         COLORREF itemBackground)
{
    m_itemTextColor = text;
    m_hoveredTextColor = hoveredText;
    m_listBackground = listBackground;
    m_itemBackground = itemBackground;
    SetBackgroundColor(listBackground);
    // Existing items are recoloured here, while later ones take the stored colours in AddItem. The
    // hovered text colour is applied only by SetItemLook.
    for (const auto& item : m_items)
    {
        item->SetTextColor(text);
        item->SetBackgroundColor(itemBackground);
    }
}

bool CZoCtrl_ComboBox_Overlay::IsVisible()
{
    return m_hWnd && IsWindowVisible();
}

void CZoCtrl_ComboBox_Overlay::Open(const RECT& rect)
{
    if (!m_hWnd)
        return;
    // Taking the focus is what lets OnKillFocus close the list when the focus moves elsewhere.
    SetFocus();
    m_open = true;
    m_dropRect = rect;
    m_rect = rect;
    ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Must follow SetWindowPos, because the rows take their width from the new client area.
    Layout();
}

void CZoCtrl_ComboBox_Overlay::Close()
{
    m_open = false;
    if (m_hWnd && IsWindowVisible())
        CWnd::ShowWindow(SW_HIDE);
}

void CZoCtrl_ComboBox_Overlay::Layout()
{
    if (!m_hWnd || m_items.empty() || !m_combo)
        return;
    RECT client{};
    GetClientRect(&client);
    const int height = m_combo->GetItemHeight();
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i]->GetSafeHwnd())
            m_items[i]->SetWindowPos(nullptr, 0, static_cast<int>(i) * height, client.right, height, kItemPlacement);
    }
    Redraw(false);
}

void CZoCtrl_ComboBox_Overlay::SetItemLook(CZoCtrl_Label& item, bool hovered) const
{
    item.SetTransparent(!hovered);
    item.SetTextColor(hovered ? m_hoveredTextColor : m_itemTextColor);
}

void CZoCtrl_ComboBox_Overlay::HoverAt(int y)
{
    const int hovered = m_combo ? ComboItemAt(y, GetItemCount(), m_combo->GetItemHeight()) : kNoItem;
    // Moves within the same row end here, so the list is repainted only when the hovered row
    // changes.
    if (hovered == m_hovered)
        return;
    if (CZoCtrl_Label* previous = GetItem(m_hovered))
        SetItemLook(*previous, false);
    m_hovered = hovered;
    if (CZoCtrl_Label* current = GetItem(m_hovered))
        SetItemLook(*current, true);
    Redraw(false);
}

void CZoCtrl_ComboBox_Overlay::ChooseHovered()
{
    CZoCtrl_Label* item = GetItem(m_hovered);
    if (item && m_hWnd && m_combo && m_combo->GetSafeHwnd())
    {
        // The text is set before the message goes out, so the parent's handler already finds the
        // new choice in the combo box. SendMessageW returns only once that handler is done, and
        // the list closes after it.
        m_combo->SetShownText(item->GetText());
        // The message names the combo box by its id: a page with several tells them apart.
        if (const HWND parent = ::GetParent(m_combo->GetSafeHwnd()))
            ::SendMessageW(parent, CZoCtrl_ComboBox::kItemChosen, static_cast<WPARAM>(m_combo->GetDlgCtrlID()), 0);
    }
    // This also runs when no row is hovered: the list then closes without a choice or a message.
    if (m_closeOnSelect)
        Close();
}

void CZoCtrl_ComboBox_Overlay::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    const HBRUSH background = CreateSolidBrush(m_listBackground);
    FillRect(dc, &rect, background);
    DeleteObject(background);
    // The labels are drawn into the same device context after the fill, which would otherwise
    // cover them.
    for (const auto& item : m_items)
    {
        if (item->GetSafeHwnd())
            item->DrawTo(dc, alpha);
    }
}

void CZoCtrl_ComboBox_Overlay::OnLButtonUp(UINT flags, CPoint point)
{
    // Uses the row found by the last mouse move; the release point itself is not tested.
    ChooseHovered();
    CZoCtrl::OnLButtonUp(flags, point);
}

void CZoCtrl_ComboBox_Overlay::OnMouseMove(UINT flags, CPoint point)
{
    HoverAt(point.y);
    CZoCtrl::OnMouseMove(flags, point);
}

void CZoCtrl_ComboBox_Overlay::OnKillFocus(CWnd* newFocus)
{
    // A press on the arrow button takes the focus at the start of its click,
    // which closes the list itself: closing here would let that click open it
    // again. The focus may pass through no window on its way there.
    const bool toArrow = m_combo && m_combo->GetButton()->GetMouseState() == CZoCtrl::kStatePressed;
    if (!toArrow)
        Close();
    CZoCtrl::OnKillFocus(newFocus);
}
