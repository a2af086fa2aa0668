#pragma once
// The cockpit's pop-up as a user meets it, seen from outside: this process's
// window of class "CCockpitCtrl", its transparency and children, and the
// clicks on its buttons and check boxes.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport
{
inline BOOL CALLBACK FindOwnCockpitPopup(HWND window, LPARAM result)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (process != GetCurrentProcessId() || std::wstring(name) != L"CCockpitCtrl")
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// This process's pop-up: other test programs may show theirs at the same time.
inline HWND CockpitPopup()
{
    HWND found = nullptr;
    EnumWindows(&FindOwnCockpitPopup, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline BYTE CockpitAlpha()
{
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(CockpitPopup(), nullptr, &alpha, &flags);
    return alpha;
}

// Shown and faded in completely.
inline bool CockpitFullyShown()
{
    const HWND popup = CockpitPopup();
    return popup != nullptr && IsWindowVisible(popup) && CockpitAlpha() == 255;
}

inline HWND CockpitChild(int controlId)
{
    const HWND popup = CockpitPopup();
    return popup != nullptr ? GetDlgItem(popup, controlId) : nullptr;
}

// A shown child of that control id, or null: the picture's hidden click areas
// share their id with a news item's button.
inline HWND CockpitVisibleChild(int controlId)
{
    const HWND popup = CockpitPopup();
    for (HWND child = popup != nullptr ? GetWindow(popup, GW_CHILD) : nullptr; child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
    {
        if (GetDlgCtrlID(child) == controlId && IsWindowVisible(child))
            return child;
    }
    return nullptr;
}

// A press on the action button of that id, as its click tells the pop-up.
inline void PressCockpitButton(int buttonId)
{
    PostMessageW(CockpitPopup(), WM_COMMAND, MAKEWPARAM(buttonId + 2024, 0), 0);
}

// A click on a window (a check box toggles).
inline void ClickWindow(HWND window)
{
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// The n-th check box of the shown message from the top (all share one control id), or null;
// null too while one still lies where it was made (the pop-up's top left corner) or two share
// their place: the boxes are made before the layout places them one after the other, and until
// the last is placed the order of their places is not theirs (a loaded machine can lay out long
// after, and this thread may look between two placements).
inline HWND CockpitCheckBox(int index)
{
    const HWND popup = CockpitPopup();
    std::vector<std::pair<LONG, HWND>> boxes;
    for (HWND box = FindWindowExW(popup, nullptr, L"CZoCtrl_CheckBox", nullptr); box != nullptr;
         box = FindWindowExW(popup, box, L"CZoCtrl_CheckBox", nullptr))
    {
        RECT placed{};
        GetWindowRect(box, &placed);
        POINT corner{placed.left, placed.top};
        ScreenToClient(popup, &corner);
        if (corner.x == 0 && corner.y == 0)
            return nullptr;
        boxes.push_back({placed.top, box});
    }
    std::sort(boxes.begin(), boxes.end());
    for (size_t next = 1; next < boxes.size(); ++next)
    {
        if (boxes[next].first == boxes[next - 1].first)
            return nullptr;
    }
    return index < static_cast<int>(boxes.size()) ? boxes[index].second : nullptr;
}

inline void CloseCockpitPage()
{
    PostMessageW(CockpitPopup(), 2598, 0, 0);
}
} // namespace TestSupport
