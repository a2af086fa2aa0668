#pragma once
// The bar along the bottom edge of the main window. The dialog constructs it,
// calls Create with itself as parent and places it; its height is the
// control's own.
#include "toolkit/controls/ZoCtrl.h"

class CAltivoFootCtrl : public CZoCtrl
{
  public:
    static constexpr wchar_t kClassName[] = L"CAltivoFootCtrl";
    static constexpr UINT kControlId = 1000;

    CAltivoFootCtrl();
    bool Create(CWnd* parent);
};
