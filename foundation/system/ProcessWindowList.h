#pragma once
// The top-level windows of one process, in the system's z-order.
#include <windows.h>

#include <vector>

std::vector<HWND> GetProcessTopLevelWindows(DWORD processId);
