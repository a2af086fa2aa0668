/*
 * Shows a long list through a pool of row windows, made when first needed and hidden when a layout
 * needs fewer. Equal heights go through ShowRows and then SetLines, varying heights through
 * ShowLines or ShowListLines; a set m_heightOf marks the second way. With a bar, both end in
 * OnScroll, which copies the bar's position to m_first, and Rebind then gives row i the line
 * m_first + i.
 */
#include "framework/gui/RecycledRows.h"

#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/controls/ListScrollImages.h"

#include <algorithm>

bool CRecycledRows::CreateScrollBar(CWnd* target, UINT id, DWORD style, const RECT& rect)
{
    if (!m_bar.GetSafeHwnd() && !m_bar.Create(this, L"", style, rect, &m_page, id))
        return false;
    m_bar.SetDrawOnParent(true, target);
    ApplyScrollBarImages(m_bar, ListScrollImages());
    return true;
}

void CRecycledRows::ShowRows(size_t count, int left, int top, int width, int itemHeight)
{
    while (m_rows.size() < count)
    {
        std::unique_ptr<CZoCtrl> row = m_make(static_cast<UINT>(m_rows.size() + 1));
        if (!row)
            break;
        m_rows.push_back(std::move(row));
    }
    // Leaves the varying-height mode: otherwise OnScroll would place the rows again by line
    // heights and DrawRows would clip to the old area.
    m_heightOf = nullptr;
    ShowOnly(count);
    for (size_t i = 0; i < m_shown; ++i)
    {
        const int rowTop = top + static_cast<int>(i) * itemHeight;
        PlaceChild(*m_rows[i], RECT{left, rowTop, left + width, rowTop + itemHeight});
    }
}

void CRecycledRows::ShowOnly(size_t count)
{
    m_shown = std::min(count, m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i]->ShowWindow(i < m_shown ? SW_SHOW : SW_HIDE);
}

bool CRecycledRows::Overflows(int32_t lines, int height, const LineHeight& heightOf)
{
    // Negative heights count as 0, and the sum stops once it exceeds height: three lines of 40
    // against 100 give 80, then 120, so true. An exact fit is false.
    int64_t total = 0;
    for (int32_t line = 0; line < lines && total <= height; ++line)
        total += std::max(heightOf(line), 0);
    return total > height;
}

void CRecycledRows::ShowLines(int32_t lines, int32_t position, const RECT& area, const RECT& barPlace,
                              LineHeight heightOf)
{
    m_heightOf = std::move(heightOf);
    m_lines = std::max(lines, 0);
    m_area = area;
    // The lines wholly shown when the last line stands at the bottom.
    int32_t atEnd = 0;
    // Counts up from the last line: ten lines of 30 in a height of 100 leave 70, 40, 10, then -20,
    // so atEnd is 3 and the highest first line is 7.
    for (int room = area.bottom - area.top; atEnd < m_lines; ++atEnd)
    {
        room -= std::max(m_heightOf(m_lines - 1 - atEnd), 0);
        if (room < 0)
            break;
    }
    // At least 1, so a last line taller than the area can still be scrolled to; with no lines,
    // last is -1 and first becomes 0.
    const int32_t last = m_lines - std::max(atEnd, 1);
    const int32_t first = std::clamp(position, 0, std::max(last, 0));
    if (!m_bar.GetSafeHwnd())
    {
        m_first = first;
        PlaceLines();
        return;
    }
    const ZoScrollInfo now = m_bar.GetScrollInfo();
    const ZoScrollInfo wanted{static_cast<UINT>(std::max(m_lines, 1)), now.minimum, first,
                              static_cast<UINT>(std::max(atEnd, 1))};
    if (!(now == wanted))
        m_bar.SetScrollInfo(wanted, true);
    PlaceChild(m_bar, barPlace);
    // Called directly, so the rows are placed and bound even when the bar's values did not change.
    OnScroll(&m_bar);
}

int CRecycledRows::ShowListLines(int32_t lines, const RECT& list, const LineHeight& heightOf)
{
    constexpr int kBarGap = 5;
    constexpr int kBarInset = 10;
    const int barWidth = m_bar.GetSafeHwnd() ? m_bar.GetBarWidth() : 0;
    // With a bar 12 wide and a list ending at 300, overflowing rows end at 283 and the bar starts
    // at 288.
    const int space = barWidth > 0 && Overflows(lines, list.bottom - list.top, heightOf) ? barWidth + kBarGap : 0;
    ShowLines(lines, m_bar.GetSafeHwnd() ? m_bar.GetScrollInfo().position : m_first,
              RECT{list.left, list.top, list.right - space, list.bottom},
              RECT{list.right - barWidth, list.top + kBarInset, list.right,
                   std::max(list.bottom - kBarInset, list.top + kBarInset + 1)},
              heightOf);
    return space;
}

void CRecycledRows::PlaceLines()
{
    size_t count = 0;
    int top = m_area.top;
    // A line of height 0 still takes a row, which keeps row i on line m_first + i as Rebind
    // expects.
    for (int32_t line = m_first; line < m_lines && top < m_area.bottom; ++line, ++count)
    {
        if (count == m_rows.size())
        {
            std::unique_ptr<CZoCtrl> row = m_make(static_cast<UINT>(m_rows.size() + 1));
            if (!row)
                break;
            m_rows.push_back(std::move(row));
        }
        const int height = std::max(m_heightOf(line), 0);
        PlaceChild(*m_rows[count], RECT{m_area.left, top, m_area.right, top + height});
        top += height;
    }
    ShowOnly(count);
}

// ShowRows must come first: m_shown, the number of rows it showed, becomes the bar's page.
void CRecycledRows::SetLines(int32_t lines, int32_t position, const RECT& place)
{
    if (!m_bar.GetSafeHwnd())
    {
        m_first = std::max(position, 0);
        Rebind();
        return;
    }
    const ZoScrollInfo now = m_bar.GetScrollInfo();
    const ZoScrollInfo wanted{static_cast<UINT>(std::max(lines, 0) + 1), now.minimum, position,
                              static_cast<UINT>(std::max<size_t>(1, m_shown))};
    if (!(now == wanted))
        m_bar.SetScrollInfo(wanted, true);
    PlaceChild(m_bar, place);
    OnScroll(&m_bar);
}

void CRecycledRows::OnScroll(CZoCtrl_ScrollBar* bar)
{
    if (bar == nullptr || !bar->GetSafeHwnd())
        return;
    m_first = std::max(bar->GetScrollInfo().position, 0);
    // Placing comes before binding, since it sets m_shown, the number of rows Rebind binds.
    if (m_heightOf)
        PlaceLines();
    Rebind();
}

void CRecycledRows::Rebind()
{
    for (size_t i = 0; i < m_shown && i < m_rows.size(); ++i)
        m_bind(*m_rows[i], m_first + static_cast<int32_t>(i));
    m_page.Redraw(false);
}

void CRecycledRows::DrawRows(HDC dc, float alpha)
{
    // Rows of varying heights: the last one is cut off at the area's bottom.
    const int saved = m_heightOf ? ::SaveDC(dc) : 0;
    // A failed SaveDC gives 0 as well; then nothing is clipped, because the clip could not be
    // undone.
    if (saved != 0)
        ::IntersectClipRect(dc, m_area.left, m_area.top, m_area.right, m_area.bottom);
    for (size_t i = 0; i < m_shown && i < m_rows.size(); ++i)
    {
        CZoCtrl& row = *m_rows[i];
        if (row.GetSafeHwnd() && (row.GetStyle() & WS_VISIBLE) != 0)
            row.DrawTo(dc, alpha);
    }
    if (saved != 0)
        ::RestoreDC(dc, saved);
}

bool CRecycledRows::ForwardWheel(const MSG& message)
{
    if (message.message != WM_MOUSEWHEEL && message.message != WM_VSCROLL)
        return false;
    if (m_bar.GetSafeHwnd())
        ::SendMessageW(m_bar.GetSafeHwnd(), message.message, message.wParam, message.lParam);
    // True even without a bar, so the page treats the message as handled either way.
    return true;
}
