#pragma once
// Waits on a window thread: its messages keep flowing while it waits, in
// clock time, so posted work reaches the windows.
#include "platform/MessagePump.h"

#include <chrono>
#include <functional>
#include <thread>

namespace TestSupport
{
// Pumps until the condition holds or the time has passed; its last answer.
inline bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end)
    {
        PumpPendingMessages();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Asks after every single message, so a state that lasts only from one message
// to the next is seen too: on a busy machine the queue of a window that
// animates may not run empty before a run's end has followed its begin.
inline bool PumpEachUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        MSG waiting{};
        if (!PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        int quitCode = 0;
        if (!PumpMessage(&quitCode))
        {
            // For the loop outside, as PumpPendingMessages leaves it.
            PostQuitMessage(quitCode);
            break;
        }
    }
    return condition();
}

inline void PumpFor(int milliseconds)
{
    (void)PumpUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}
} // namespace TestSupport
