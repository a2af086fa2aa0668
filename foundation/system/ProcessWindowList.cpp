/*
 * Gathers the top-level windows of one process. Both functions hand a WindowSearch to EnumWindows
 * through its LPARAM, and the callback fills it synchronously, so the search can live on the
 * caller's stack.
 */
#include "foundation/system/ProcessWindowList.h"

namespace
{
struct WindowSearch
{
    DWORD processId;
    std::vector<HWND> windows;
    bool firstOnly = false;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->windows.push_back(window);
    // FALSE ends the enumeration, so with firstOnly the list never holds more than one window.
    return search->firstOnly && !search->windows.empty() ? FALSE : TRUE;
}
} // namespace

std::vector<HWND> GetProcessTopLevelWindows(DWORD processId)
{
    WindowSearch search{processId, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

HWND FindProcessWindow(DWORD processId)
{
    if (processId == 0)
        return nullptr;
    WindowSearch search{processId, {}, true};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.windows.empty() ? nullptr : search.windows.front();
}
