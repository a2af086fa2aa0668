#pragma once
// A plain coloured stand-in of the dashboard widget, so the page builds and
// lays it out.
#include "toolkit/controls/ZoCtrl.h"

class CCPUMonitorCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CCPUMonitorCtrl";

    CCPUMonitorCtrl();
    bool Create(CWnd* parent);
    void Stop();
};
