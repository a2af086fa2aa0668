#pragma once
// Row 0 of the tab control's page stack. The tab control knows the dashboard
// only through this function; the page stack owns what it returns.
#include "toolkit/controls/ZoListItem.h"

#include <memory>

class CAltivoTabCtrl;
class CNorviProductsMachine;

std::unique_ptr<CZoCtrl_ListItemCtrl> CreateDashboardPage(CNorviProductsMachine* machine, CAltivoTabCtrl* tabs);
