#pragma once
// The window of a child control, made once: a child that already has one keeps it.
#include <windows.h>

class CWnd;

template <typename Control> bool MakeChildWindow(Control& child, DWORD style, CWnd* parent, UINT id)
{
    if (child.GetSafeHwnd())
        return true;
    return child.Create(L"", style, RECT{0, 0, 10, 10}, parent, id);
}
