#pragma once
// A plain coloured stand-in of the dashboard widget, so the page builds and
// lays it out.
#include "toolkit/controls/ZoCtrl.h"

class CTempMonitorCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CTempMonitorCtrl";

    CTempMonitorCtrl();
    bool Create(CWnd* parent);
};
