#pragma once
// A top-level window that records the WM_COMMAND notifications of its
// children. It is placed away from the cursor, so that a leave notice sent to
// a child finds the cursor outside it, as after a real drag out.
#include "toolkit/controls/ZoCtrl.h"

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

namespace ToolkitTest
{
class CommandParent : public CZoCtrl
{
  public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    CommandParent()
    {
        POINT cursor{};
        GetCursorPos(&cursor);
        const int x = cursor.x >= kWidth + 20 ? cursor.x - kWidth - 20 : cursor.x + 20;
        const int y = cursor.y >= kHeight + 20 ? cursor.y - kHeight - 20 : cursor.y + 20;
        created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{x, y, x + kWidth, y + kHeight}, nullptr, 0);
    }

    void Clear()
    {
        codes.clear();
        senders.clear();
    }

    bool created = false;
    std::vector<WORD> codes;
    // The control id and window of each notification.
    std::vector<std::pair<UINT, HWND>> senders;
    // Runs inside the handler, while the sender waits for it.
    std::function<void()> onCommand;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        codes.push_back(HIWORD(wParam));
        senders.emplace_back(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
        if (onCommand)
            onCommand();
        return TRUE;
    }
};
} // namespace ToolkitTest
