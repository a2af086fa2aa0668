#pragma once
// A bounded wait on a condition, in clock time: the number of polls a loaded
// machine manages says nothing about how long a test has waited.
#include <chrono>
#include <thread>

namespace TestSupport
{
// Long enough for a loaded machine, so a test never fails on timing alone.
constexpr std::chrono::milliseconds kPatience{20'000};
constexpr std::chrono::milliseconds kPollInterval{5};
// The most a call that must return at once (a stop, a cancel, an end that must
// not wait out a timer) may take: many times what it takes on a busy machine of
// two processors, and far below the minutes it would take if it did wait.
constexpr std::chrono::milliseconds kHangGuard{60'000};

// Asks the condition until it holds or the time has passed; its last answer.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds patience = kPatience,
             std::chrono::milliseconds poll = kPollInterval)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(poll);
    }
    return condition();
}
} // namespace TestSupport
