#pragma once
// The window class the main dialog's template names, registered as the
// application registers it: the standard dialog class under that name.
#include <windows.h>

inline void RegisterMainDialogClass()
{
    WNDCLASSEXW dialogClass{};
    dialogClass.cbSize = sizeof dialogClass;
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), L"#32770", &dialogClass))
        return;
    dialogClass.hInstance = GetModuleHandleW(nullptr);
    dialogClass.lpszClassName = L"AltivoDlgClass";
    RegisterClassExW(&dialogClass);
}
