/*
 * Creates the dashboard page and hands it over, owned by the caller, as its list-row base type.
 */
#include "main/controls/tabs/DashboardPage.h"

#include "main/controls/dashboard/DashBoardCtrl.h"

std::unique_ptr<CZoCtrl_ListItemCtrl> CreateDashboardPage(CNorviProductsMachine* machine, CAltivoTabCtrl* tabs)
{
    return std::make_unique<CDashBoardCtrl>(machine, tabs);
}
