#pragma once
// The dashboard, row 0 of the tab control's page stack.
#include "toolkit/controls/ZoListItem.h"

#include <memory>

class CAltivoTabCtrl;
class CNorviProductsMachine;

std::unique_ptr<CZoCtrl_ListItemCtrl> CreateDashboardPage(CNorviProductsMachine* machine, CAltivoTabCtrl* tabs);
