/*
 * Registers a window class with a hollow brush and creates a small opaque child window of it;
 * stopping does nothing.
 */
#include "main/controls/widgets/CPUMonitorCtrl.h"

CCPUMonitorCtrl::CCPUMonitorCtrl()
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

bool CCPUMonitorCtrl::Create(CWnd* parent)
{
    if (!CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, parent, 1))
        return false;
    SetTransparent(false);
    return true;
}

void CCPUMonitorCtrl::Stop() {}
