/*
 * Describes a window class by name, default window procedure and owning module, with no icon,
 * cursor or background, for RegisterWindowClassOnce to register.
 */
#include "tray/frame/HiddenWindowClass.h"

#include "platform/WindowClass.h"

#include <windows.h>

void RegisterHiddenWindowClass(const wchar_t* className)
{
    WNDCLASSEXW description = {};
    description.cbSize = sizeof description;
    description.lpszClassName = className;
    description.lpfnWndProc = ::DefWindowProcW;
    description.hInstance = GetLayerModuleInstance();
    RegisterWindowClassOnce(description);
}
