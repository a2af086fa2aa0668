/*
 * Tests elapsed-time counting on a counter the test advances itself, so expected readings are
 * exact rather than dependent on machine speed. HandClockStopwatch replaces the counter read, and
 * Ticks turns milliseconds into counter steps to add to its clock. One further test runs on the
 * real clock with wide bounds, and the last covers TimeSpan, a plain signed count.
 */
#include "framework/module/Stopwatch.h"
#include "framework/module/TimeSpan.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
// A stopwatch on a clock the test moves by hand.
class HandClockStopwatch : public Stopwatch
{
  public:
    explicit HandClockStopwatch(uint64_t frequency) : Stopwatch(frequency, true) {}
    uint64_t now = 1'000'000;

  protected:
    // Readings come from the public field, so time passes only when a test adds to it.
    uint64_t ReadCounter() const override { return now; }
};

// A typical ACPI timer frequency: not a multiple of 1000, so rounding shows.
constexpr uint64_t kFrequency = 3'579'545;

// The fewest ticks that make up the milliseconds.
uint64_t Ticks(uint64_t milliseconds)
{
    // Rounds up because the stopwatch rounds down: 500 ms is 1,789,772.5 ticks, and with 1,789,772
    // the reading would be 499. The 1,789,773 returned here reads as 500.
    return (milliseconds * kFrequency + 999) / 1000;
}
} // namespace

TEST(Stopwatch, MeasuresOnlyWhileRunning)
{
    HandClockStopwatch watch(kFrequency);
    EXPECT_FALSE(watch.IsRunning());
    watch.now += Ticks(500);
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 0u);

    watch.Restart();
    watch.now += Ticks(1500);
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 1500u);
    watch.Stop();
    watch.now += Ticks(700);
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 1500u) << "a reading while running must not count twice after Stop";
    // A second Stop must not add the 700 ms that passed since the first one.
    watch.Stop();
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 1500u);

    watch.Reset();
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 0u);
}

TEST(Stopwatch, RestartCountsFromZeroWhileRunning)
{
    HandClockStopwatch watch(kFrequency);
    watch.Restart();
    watch.now += Ticks(900);
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 900u);
    watch.Restart();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 0u);
    watch.now += Ticks(250);
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 250u);
}

TEST(Stopwatch, RoundsDown)
{
    HandClockStopwatch watch(kFrequency);
    watch.Restart();
    watch.now += kFrequency / 1000; // 0.99987 ms
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 0u);
    // The 3580th tick passes the 3579.545 that make one millisecond.
    watch.now += 1;
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 1u);
}

// Loose on purpose: the machine's clock, on a busy machine.
TEST(Stopwatch, MachineClockAdvances)
{
    Stopwatch watch = Stopwatch::StartNew();
    EXPECT_TRUE(watch.IsRunning());
    EXPECT_TRUE(watch.IsHighResolution());
    Sleep(30);
    const uint64_t elapsed = watch.GetElapsedMilliseconds();
    EXPECT_GE(elapsed, 15u);
    EXPECT_LT(elapsed, 60'000u);
    watch.Reset();
    EXPECT_EQ(watch.GetElapsedMilliseconds(), 0u);
}

TEST(TimeSpan, KeepsASignedCountByValue)
{
    // Too large for 32 bits and negative, so a narrowed or unsigned count would show.
    const TimeSpan negative(-90'000'000'000LL);
    TimeSpan copy;
    EXPECT_EQ(copy.GetCount(), 0);
    copy = negative;
    EXPECT_EQ(copy.GetCount(), -90'000'000'000LL);
}
