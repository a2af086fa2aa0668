#include "main/controls/widgets/NewsfeedCtrl.h"

CNewsfeedCtrl::CNewsfeedCtrl()
{
    RegisterWindowClass(kClassName, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
}

bool CNewsfeedCtrl::Create(CWnd* parent, CAltivoTabCtrl*, CNorviProductsMachine*)
{
    if (!CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, parent, 1))
        return false;
    SetTransparent(false);
    return true;
}
