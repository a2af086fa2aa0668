/*
 * Registers the control's window class, then creates its window as a visible 40 by 20 child,
 * counts left button releases and reports the module whose copy of the layer it runs on.
 */
#include "tests/platform/dll/LayerTestControl.h"

#include "platform/WindowClass.h"

bool CLayerTestControl::Create(HWND parent, UINT id)
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = ::DefWindowProcW;
    description.lpszClassName = kClassName;
    RegisterWindowClassOnce(description);
    return CreateEx(0, kClassName, L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 20}, parent, id);
}

HMODULE CLayerTestControl::MadeBy() const
{
    return GetLayerModuleInstance();
}

void CLayerTestControl::OnLButtonUp(UINT flags, CPoint point)
{
    ++clicks;
    CWnd::OnLButtonUp(flags, point);
}
