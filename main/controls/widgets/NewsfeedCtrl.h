#pragma once
// A plain coloured stand-in of the dashboard widget, so the page builds and
// lays it out.
#include "toolkit/controls/ZoCtrl.h"

class CAltivoTabCtrl;
class CNorviProductsMachine;

class CNewsfeedCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CNewsfeedCtrl";

    CNewsfeedCtrl();
    bool Create(CWnd* parent, CAltivoTabCtrl* tabs, CNorviProductsMachine* machine);
};
