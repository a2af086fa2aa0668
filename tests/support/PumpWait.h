#pragma once
// Waits on a window thread: its messages keep flowing while it waits, in
// clock time, so posted work reaches the windows.
#include "platform/MessagePump.h"
#include "tests/support/SlowWaits.h"

#include <chrono>
#include <functional>
#include <source_location>
#include <thread>

namespace TestSupport
{
// Pumps until the condition holds or the hang guard has passed; its last
// answer. A shorter patience is only for a wait that expects nothing to come.
inline bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kHangGuard,
                      const std::source_location& where = std::source_location::current())
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + patience;
    while (std::chrono::steady_clock::now() < end)
    {
        PumpPendingMessages();
        if (condition())
        {
            NoteWait(start, where);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool held = condition();
    NoteWait(start, where);
    return held;
}

// Asks after every single message, so a state that lasts only from one message
// to the next is seen too: on a busy machine the queue of a window that
// animates may not run empty before a run's end has followed its begin.
inline bool PumpEachUntil(const std::function<bool()>& condition, std::chrono::milliseconds patience = kHangGuard,
                          const std::source_location& where = std::source_location::current())
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + patience;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
        {
            NoteWait(start, where);
            return true;
        }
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
    const bool held = condition();
    NoteWait(start, where);
    return held;
}

// Keeps the messages flowing for a while, for a state that must not come.
inline void PumpFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
} // namespace TestSupport
