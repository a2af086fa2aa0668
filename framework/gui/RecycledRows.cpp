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
    m_shown = std::min(count, m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
    {
        CZoCtrl& row = *m_rows[i];
        if (i >= m_shown)
        {
            row.ShowWindow(SW_HIDE);
            continue;
        }
        const int rowTop = top + static_cast<int>(i) * itemHeight;
        PlaceChild(row, RECT{left, rowTop, left + width, rowTop + itemHeight});
        row.ShowWindow(SW_SHOW);
    }
}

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
    for (size_t i = 0; i < m_shown && i < m_rows.size(); ++i)
    {
        CZoCtrl& row = *m_rows[i];
        if (row.GetSafeHwnd() && (row.GetStyle() & WS_VISIBLE) != 0)
            row.DrawTo(dc, alpha);
    }
}

bool CRecycledRows::ForwardWheel(const MSG& message)
{
    if (message.message != WM_MOUSEWHEEL && message.message != WM_VSCROLL)
        return false;
    if (m_bar.GetSafeHwnd())
        ::SendMessageW(m_bar.GetSafeHwnd(), message.message, message.wParam, message.lParam);
    return true;
}
