/*
 * Ties a row to its list and narrows its visibility to the scrolled slice; by default a row
 * accepts any order and ignores removal.
 */
#include "toolkit/controls/ZoListItem.h"

#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoListModel.h"

void CZoCtrl_ListItemCtrl::SetListCtrl(CZoCtrl_ListCtrl* list)
{
    m_list = list;
}

CZoCtrl_ListCtrl* CZoCtrl_ListItemCtrl::GetListCtrl()
{
    return m_list;
}

void CZoCtrl_ListItemCtrl::OnRemove() {}

bool CZoCtrl_ListItemCtrl::IsInOrderAfter(CZoCtrl_ListItemCtrl*, int)
{
    return true;
}

bool CZoCtrl_ListItemCtrl::IsVisible()
{
    if (!m_list)
        return CZoCtrl::IsVisible();
    if (!m_list->GetSafeHwnd() || !m_hWnd)
        return false;
    // With position 50 and list height 100, a row starting at 150 still counts.
    if (!ZoList::IsRowInSlice(GetTop(), GetBottom(), m_list->GetScrollPos(), m_list->GetHeight()))
        return false;
    return CZoCtrl::IsVisible();
}
