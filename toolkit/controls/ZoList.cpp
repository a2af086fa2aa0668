/*
 * Stacks row controls under one another in a content control and scrolls by moving that control up
 * by the bar's position. The list owns the rows added to it; Layout, which SortItems runs itself
 * and a caller runs after adding rows, sums their heights, updates the bar, then places bar, rows
 * and content. The wheel either steps the bar by lines or goes row by row through ScrollToItem,
 * which ends in OnScroll to move the content and redraw. PaintContent draws the rows into an
 * off-screen bitmap and copies out the visible slice.
 */
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ListScrollImages.h"

#include "platform/Handles.h"
#include "toolkit/controls/ZoListModel.h"

#include <algorithm>

namespace
{
// Moving a part with these flags repaints nothing, so whoever moves it must see to the redraw, as
// OnScroll does.
constexpr UINT kPlaceFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
} // namespace

CZoCtrl_ListCtrl::CZoCtrl_ListCtrl()
{
    RegisterWindowClass(kClassName, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
}

CZoCtrl_ListCtrl::~CZoCtrl_ListCtrl()
{
    // The rows are the content control's children: they go first, each told.
    RemoveAllItems();
}

bool CZoCtrl_ListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, const ZoScrollBarImages& images)
{
    if (!CZoCtrl::Create(kClassName, L"", style, rect, parent, id))
        return false;
    RemoveAllItems();
    if (m_content.Create(CZoCtrl::kClassName, L"", WS_CHILD | WS_VISIBLE, rect, this, kContentId))
        m_content.SetDrawOnParent(true, this);
    (void)m_scrollBar.Create(this, L"", WS_CHILD, RECT{0, 0, 100, 100}, this, kScrollBarId);
    SetScrollBarImages(images);
    // Success means the list's own window exists; content and bar may still have failed, so the
    // other methods test their handles.
    return true;
}

CWnd* CZoCtrl_ListCtrl::BarDrawTarget()
{
    return IsDrawnOnParent() ? GetDrawTarget() : this;
}

void CZoCtrl_ListCtrl::SetScrollBarImages(const ZoScrollBarImages& images)
{
    // An empty background rectangle counts as no images, and then no layout runs either.
    if (!m_hWnd || IsRectEmpty(&images.background))
        return;
    if (m_scrollBar.GetSafeHwnd())
    {
        m_scrollBar.SetDrawOnParent(true, BarDrawTarget());
        ApplyScrollBarImages(m_scrollBar, images);
    }
    Layout();
}

// The row is stored before its window is made, so with a non-null row and a live list a false
// result still leaves the row owned by the list. No layout happens here: add all rows, then call
// Layout or SortItems once.
bool CZoCtrl_ListCtrl::AddItem(CZoCtrl_ListItemCtrl* row, const wchar_t* className, bool create)
{
    if (!row || !m_hWnd)
        return false;
    m_rows.push_back(row);
    row->SetListCtrl(this);
    row->SetDrawOnParent(true, &m_content);
    row->SetBackgroundColor(GetBackgroundColor());
    row->SetTransparent(IsTransparent());
    if (create)
    {
        // The row is already counted, hence the - 1: the first row gets 1001, the third 1003.
        const UINT id = kFirstRowId + static_cast<UINT>(m_rows.size()) - 1;
        if (row->Create(className ? className : CZoCtrl::kClassName, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 500, 20},
                        &m_content, id))
            row->CreateContent();
    }
    return row->GetSafeHwnd() != nullptr;
}

void CZoCtrl_ListCtrl::RemoveAllItems()
{
    for (CZoCtrl_ListItemCtrl* row : m_rows)
    {
        // Until the loop ends m_rows still holds pointers to rows already deleted, so an OnRemove
        // must not reach other rows through the list.
        row->OnRemove();
        delete row;
    }
    m_rows.clear();
}

CZoCtrl_ListItemCtrl* CZoCtrl_ListCtrl::GetItem(size_t index) const
{
    return index < m_rows.size() ? m_rows[index] : nullptr;
}

std::vector<int> CZoCtrl_ListCtrl::RowHeights() const
{
    std::vector<int> heights;
    heights.reserve(m_rows.size());
    for (CZoCtrl_ListItemCtrl* row : m_rows)
        heights.push_back(row->GetItemHeight());
    return heights;
}

void CZoCtrl_ListCtrl::SortItems(int sortKey)
{
    (void)ZoList::BubbleSort(m_rows, [sortKey](CZoCtrl_ListItemCtrl* row, CZoCtrl_ListItemCtrl* previous) {
        // A true answer leaves the pair as it stands, so rows equal under the key keep their
        // order.
        return row->IsInOrderAfter(previous, sortKey);
    });
    Layout();
}

int CZoCtrl_ListCtrl::GetTopItemIndex()
{
    return ZoList::TopItemIndex(RowHeights(), m_scrollBar.GetScrollInfo(), m_scrollByRow, m_topRow);
}

void CZoCtrl_ListCtrl::ScrollToItem(size_t index)
{
    if (index >= m_rows.size())
        return;
    ZoScrollInfo info = m_scrollBar.GetScrollInfo();
    // A range of rows - 1 marks a bar that counts rows, and the index is then the position itself.
    // Otherwise positions are pixels: with heights 20, 30 and 25, index 2 gives 50.
    if (static_cast<long long>(info.range) == static_cast<long long>(m_rows.size()) - 1)
        info.position = static_cast<int>(index);
    else
    {
        info.position = ZoList::RowOffset(RowHeights(), index);
        m_topRow = static_cast<UINT>(index);
    }
    m_scrollBar.SetScrollInfo(info, true);
    OnScroll(&m_scrollBar);
}

int CZoCtrl_ListCtrl::GetScrollPos()
{
    return m_scrollBar.GetSafeHwnd() ? m_scrollBar.GetScrollInfo().position : 0;
}

int CZoCtrl_ListCtrl::GetScrollBarSpace()
{
    if (!m_scrollBar.GetSafeHwnd() || !m_scrollBar.IsScrollable())
        return 0;
    return m_scrollBar.GetBarWidth() + kScrollBarGap;
}

void CZoCtrl_ListCtrl::Layout()
{
    if (!m_hWnd || m_rows.empty())
        return;
    RECT client{};
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width == 0 || height == 0)
        return;

    const bool hasBar = m_scrollBar.GetSafeHwnd() != nullptr;
    int barSpace = hasBar ? m_scrollBar.GetBarWidth() + kScrollBarGap : 0;
    const ZoScrollInfo old = hasBar ? m_scrollBar.GetScrollInfo() : ZoScrollInfo{1, 0, 0, 1};
    const std::vector<int> heights = RowHeights();
    m_contentHeight = ZoList::RowOffset(heights, heights.size());
    const int topRowY = ZoList::RowOffset(heights, m_topRow);

    int position = old.position;
    if (hasBar)
    {
        const UINT page = static_cast<UINT>(std::max(height, 1));
        // The bar is touched only when something changed. In row mode that includes a moved top
        // row: if the rows above it grow from 50 to 70 pixels in total, the position follows from
        // 50 to 70.
        if (old.range != static_cast<UINT>(m_contentHeight) || old.page != page ||
            (m_scrollByRow && old.position != topRowY))
        {
            m_scrollBar.SetLineStep(ZoList::LineStep(static_cast<int>(page)));
            // In row mode the same row stays at the top whatever the heights became.
            position = m_scrollByRow ? topRowY : old.position;
            m_scrollBar.SetScrollInfo(ZoScrollInfo{static_cast<UINT>(m_contentHeight), old.minimum, position, page},
                                      false);
        }
        const int barWidth = m_scrollBar.GetBarWidth();
        m_scrollBar.SetWindowPos(nullptr, client.right - barWidth, kScrollBarInset, barWidth,
                                 std::max(height - 2 * kScrollBarInset, 1), kPlaceFlags);
    }
    // Asked only after the bar has its new range and page, so rows take the full width as soon as
    // everything fits.
    if (!m_scrollBar.IsScrollable())
        barSpace = 0;

    int y = 0;
    for (CZoCtrl_ListItemCtrl* row : m_rows)
    {
        if (!row->GetSafeHwnd())
            continue;
        row->SetWindowPos(nullptr, 0, y, width - barSpace, row->GetItemHeight(), kPlaceFlags);
        y += row->GetHeight();
    }
    // At position 50 the content stands at y = -50, which brings the row that starts at 50 to the
    // list's top edge.
    if (m_content.GetSafeHwnd())
        m_content.SetWindowPos(nullptr, 0, -position, width - barSpace, m_contentHeight, kPlaceFlags);
}

void CZoCtrl_ListCtrl::OnScroll(CZoCtrl_ScrollBar* bar)
{
    // The position is read from the list's own bar; the argument is only handed on to the
    // listener.
    if (m_content.GetSafeHwnd())
        m_content.SetWindowPos(nullptr, 0, -m_scrollBar.GetScrollInfo().position, m_content.GetWidth(), m_contentHeight,
                               kPlaceFlags);
    Redraw(false);
    if (m_scrollListener)
        m_scrollListener->OnScroll(bar);
}

BOOL CZoCtrl_ListCtrl::PreTranslateMessage(MSG* message)
{
    // The wheel scrolls the list wherever the cursor is inside it.
    if (message->message == WM_MOUSEWHEEL)
    {
        SendMessage(WM_MOUSEWHEEL, message->wParam, message->lParam);
        return TRUE;
    }
    if (message->message == WM_VSCROLL)
    {
        if (m_scrollBar.GetSafeHwnd())
            m_scrollBar.SendMessage(WM_VSCROLL, message->wParam, message->lParam);
        // Consumed even when there is no bar, so a child window never acts on it.
        return TRUE;
    }
    return CZoCtrl::PreTranslateMessage(message);
}

BOOL CZoCtrl_ListCtrl::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    if (!m_scrollBar.GetSafeHwnd() || !m_wheelScroll)
        return CZoCtrl::OnMouseWheel(flags, delta, point);
    if (!m_scrollByRow)
    {
        // Positive lines move down and negative ones up; LineUp takes a count, hence the sign
        // change.
        const int lines = ZoScroll::WheelLines(delta, m_scrollBar.GetLineStep());
        if (lines > 0)
            m_scrollBar.LineDown(lines);
        else if (lines < 0)
            m_scrollBar.LineUp(-lines);
        return TRUE;
    }
    const size_t count = m_rows.size();
    if (count < 2)
        return CZoCtrl::OnMouseWheel(flags, delta, point);
    const int top = GetTopItemIndex();
    // Row mode moves one row per message, however large the delta. At either end nothing moves,
    // but the message still counts as handled.
    if (delta < 0)
    {
        if (top < static_cast<int>(count) - 1)
            ScrollToItem(static_cast<size_t>(top + 1));
    }
    else if (top != 0)
        ScrollToItem(static_cast<size_t>(top - 1));
    return TRUE;
}

void CZoCtrl_ListCtrl::PaintContent(HDC dc, const RECT& rect, float alpha)
{
    if (!IsVisible())
        return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int position = GetScrollPos();
    // Taller than the rows when they end above the list's bottom, so the
    // slice copied below never reads past the bitmap.
    const int bitmapHeight = std::max({m_contentHeight, position + height, 1});
    const UniqueDC memory(CreateCompatibleDC(dc));
    const UniqueBitmap bitmap(CreateCompatibleBitmap(dc, std::max(width, 1), bitmapHeight));
    if (memory && bitmap)
    {
        const HGDIOBJ old = SelectObject(memory.Get(), bitmap.Get());
        // A transparent list starts from the pixels already on the target, placed at the slice
        // that is copied back later, so the rows are drawn over what lies behind the list.
        if (IsTransparent())
            BitBlt(memory.Get(), 0, position, width, height, dc, rect.left, rect.top, SRCCOPY);
        else
            FillBackground(memory.Get(), RECT{0, 0, width, bitmapHeight}, alpha);
        for (CZoCtrl_ListItemCtrl* row : m_rows)
            row->DrawTo(memory.Get(), alpha);
        BitBlt(dc, rect.left, rect.top, width, height, memory.Get(), 0, position, SRCCOPY);
        // The bitmap must leave the device context before it is deleted, and it goes first because
        // it was declared last.
        SelectObject(memory.Get(), old);
    }
    // Drawn straight onto the target after the slice, which would otherwise cover it.
    m_scrollBar.DrawTo(dc, alpha);
    m_content.SetRedrawPending(false);
}
