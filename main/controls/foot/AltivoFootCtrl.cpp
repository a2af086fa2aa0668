#include "main/controls/foot/AltivoFootCtrl.h"

namespace
{
constexpr COLORREF kFootBackground = RGB(255, 191, 23);
constexpr RECT kInitialRect{0, 0, 10, 10};
} // namespace

CAltivoFootCtrl::CAltivoFootCtrl()
{
    RegisterWindowClass(kClassName, nullptr);
}

bool CAltivoFootCtrl::Create(CWnd* parent)
{
    if (!GetSafeHwnd() && !CZoCtrl::Create(kClassName, L"", WS_CHILD | WS_VISIBLE, kInitialRect, parent, kControlId))
        return false;
    if (!ApplyStyle(L"FOOTCTRL"))
    {
        SetBackgroundColor(kFootBackground);
        SetTransparent(false);
    }
    return true;
}
