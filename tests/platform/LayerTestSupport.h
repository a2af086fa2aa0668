#pragma once
// What the window layer's tests share: the display check and a bounded pump.
#include "platform/MessagePump.h"

#include "tests/support/WaitFor.h"

#include <windows.h>

namespace LayerTest
{
inline bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// Runs the layer's pump until the condition holds or the patience is spent.
template <typename Condition> bool PumpUntil(Condition condition)
{
    return TestSupport::WaitFor([&] {
        PumpPendingMessages();
        return condition();
    });
}
} // namespace LayerTest

#define REQUIRE_DISPLAY()                                                                                              \
    if (!LayerTest::HasDisplay())                                                                                      \
    GTEST_SKIP() << "windows need a display"
