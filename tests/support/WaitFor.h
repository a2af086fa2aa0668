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
