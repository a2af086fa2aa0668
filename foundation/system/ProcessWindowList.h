#pragma once
// The top-level windows of one process, in the system's z-order.
#include <windows.h>

#include <vector>

std::vector<HWND> GetProcessTopLevelWindows(DWORD processId);

// The first top-level window of the process in the system's order; null for
// the id 0 or a process without one.
HWND FindProcessWindow(DWORD processId);
