/*
 * Small helpers for placing and drawing children. PlaceChild and Shown test for a window first, so
 * a part that was never created is passed over.
 */
#include "modules/appremover/page/UninstallPageLooks.h"

#include "foundation/paths/InstallConfig.h"

#include <algorithm>

namespace appremover
{
void PlaceChild(CZoCtrl& control, const RECT& rect)
{
    if (control.GetSafeHwnd())
        control.SetWindowPos(nullptr, rect.left, rect.top, std::max<int>(rect.right - rect.left, 0),
                             std::max<int>(rect.bottom - rect.top, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Looks at the control's own style bit, which unlike IsWindowVisible stays set while a parent is
// hidden.
bool Shown(CZoCtrl& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

void FillWithColor(HDC dc, const RECT& rect, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

CWnd* ChildTarget(CZoCtrl& row)
{
    return row.IsDrawnOnParent() ? row.GetDrawTarget() : &row;
}

CString UninstallAtlas()
{
    return GetGrafixImagePath().GetPathString().GetString();
}
} // namespace appremover
