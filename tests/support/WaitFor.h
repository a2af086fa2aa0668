#pragma once
// A bounded wait on a condition, in clock time: the number of polls a loaded
// machine manages says nothing about how long a test has waited.
#include "tests/support/SlowWaits.h"

#include <chrono>
#include <source_location>
#include <thread>

namespace TestSupport
{
constexpr std::chrono::milliseconds kPollInterval{5};

// Asks the condition until it holds or the hang guard has passed; its last
// answer. A shorter patience is only for a wait that expects nothing to come
// (a slow machine then passes it sooner, never fails it).
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds patience = kHangGuard,
             std::chrono::milliseconds poll = kPollInterval,
             const std::source_location& where = std::source_location::current())
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + patience;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
        {
            NoteWait(start, where);
            return true;
        }
        std::this_thread::sleep_for(poll);
    }
    const bool held = condition();
    NoteWait(start, where);
    return held;
}
} // namespace TestSupport
