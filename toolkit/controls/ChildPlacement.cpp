/*
 * Moves a child within its parent, with inverted sizes clamped to zero (left 30, right 10 gives
 * width 0), and fills rectangles with a brush made and deleted per call.
 */
#include "toolkit/controls/ChildPlacement.h"

#include <algorithm>

void PlaceChild(CZoCtrl& control, const RECT& rect)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, rect.left, rect.top, std::max<int>(rect.right - rect.left, 0),
                             std::max<int>(rect.bottom - rect.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}
