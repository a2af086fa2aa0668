// The smoothing cycles on a clock the test moves: each Tick is one worker cycle
// followed by the worker's 100 ms sleep.
#include "framework/module/ProgressSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Runs ProgressSmoother cycle by cycle without real waiting and checks the value it shows, its
// step and what the host would be told. A test sets a target or a duration, then calls Tick, which
// logs every cycle in steps, shown and told for later comparison. Both stopwatches read the one
// counter that Tick moves, so elapsed time depends on the number of cycles alone. At 1000 counts a
// second one count is a millisecond.
constexpr uint64_t kCountsPerSecond = 1000;

// Keeps a reference to the test's counter, not a copy, so the counter must outlive the stopwatch.
class FakeStopwatch : public Stopwatch
{
  public:
    explicit FakeStopwatch(const uint64_t& now) : Stopwatch(kCountsPerSecond, true), m_now(now) {}

  protected:
    uint64_t ReadCounter() const override { return m_now; }

  private:
    const uint64_t& m_now;
};

class Smoothing : public testing::Test
{
  protected:
    void SetUp() override { smoother.BeginRun(); }

    // One cycle; what the host was told is kept.
    void Tick()
    {
        // Read before Advance, which may change the step: steps[i] is what cycle i starts with.
        steps.push_back(smoother.Step());
        if (smoother.Advance())
        {
            told.push_back(smoother.Shown());
            smoother.MarkSent();
        }
        shown.push_back(smoother.Shown());
        // Moved last, so the first cycle runs at 0 ms and the twentieth at 1900 ms.
        now += ProgressSmoother::kTickMs;
    }
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    void ExpectNeverFalls() const
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its other checks.
        for (size_t i = 1; i < shown.size(); ++i)
            ASSERT_GE(shown[i], shown[i - 1]) << "cycle " << i;
    }

    uint64_t now = 0;
    FakeStopwatch runClock{now};
    FakeStopwatch periodClock{now};
    ProgressSmoother smoother{runClock, periodClock};
    std::vector<double> steps; // step at the start of each cycle
    std::vector<double> shown; // shown value after each cycle
    std::vector<double> told;  // values the host received
};
} // namespace

TEST_F(Smoothing, WithoutReportsTheStepDecaysAtEachWholePercentAndTheValueHoldsBelow95)
{
    Ticks(2);
    EXPECT_DOUBLE_EQ(shown[0], 5.0) << "the first tick adds the initial step";
    EXPECT_DOUBLE_EQ(shown[1] - shown[0], 5.0 * 0.99) << "entering a new whole percent above 1 costs 1 %";

    Ticks(3000);
    ExpectNeverFalls();
    EXPECT_LT(shown.back(), ProgressSmoother::kHoldBelow);
    EXPECT_GT(shown.back(), 90.0);
    const double stalled = shown.back();
    Ticks(600);
    EXPECT_DOUBLE_EQ(shown.back(), stalled) << "without a report of 95 the value never passes it";
}

TEST_F(Smoothing, StalledValueIsStillReportedEveryTwoSeconds)
{
    Ticks(3000);
    const size_t before = told.size();
    Ticks(100); // 10 s
    // Four or five, because it depends on where in its two seconds the last report fell when the
    // count began.
    const size_t forced = told.size() - before;
    EXPECT_GE(forced, 4u);
    EXPECT_LE(forced, 5u);
}

TEST_F(Smoothing, HostIsToldOnlyOnNewWholePercents)
{
    smoother.RaiseTarget(30.0);
    Ticks(20); // within two seconds: no forced report yet
    ASSERT_GE(told.size(), 2u);
    // Whole percents are taken by rounding up: 5.0 counts as 5, but 5.1 already as 6.
    for (size_t i = 1; i < told.size(); ++i)
        EXPECT_GT(std::ceil(told[i]), std::ceil(told[i - 1])) << "report " << i;
}

TEST_F(Smoothing, AnEarlyReportIsPassedOnlyBrieflyAndThenHeld)
{
    smoother.RaiseTarget(50.0);
    Ticks(300);
    ExpectNeverFalls();
    EXPECT_GT(shown.back(), 50.0);
    const double halfMinute = shown.back();
    Ticks(300);
    EXPECT_LT(shown.back() - halfMinute, 1.0) << "past the report the value hardly moves";
    EXPECT_LT(shown.back(), ProgressSmoother::kHoldBelow);
    EXPECT_LT(smoother.Step(), 0.01) << "once past the report the step shrinks towards the minimum";
    EXPECT_GE(smoother.Step(), ProgressSmoother::kMinimumStep);
}

TEST_F(Smoothing, TheFinalReportDoublesTheStepUpToTenAndEndsAt100)
{
    smoother.RaiseTarget(40.0);
    Ticks(100);
    const size_t finalReport = steps.size();
    smoother.RaiseTarget(100.0);
    int cycles = 0;
    // The limit of 200 cycles turns a value that never arrives into a failed check instead of an
    // endless loop.
    while (smoother.Shown() < ProgressSmoother::kComplete && cycles++ < 200)
        Tick();
    ASSERT_EQ(smoother.Shown(), ProgressSmoother::kComplete);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), ProgressSmoother::kComplete) << "the host sees 100";
    for (size_t i = finalReport; i < steps.size(); ++i)
    {
        EXPECT_LE(steps[i], ProgressSmoother::kMaximumStep);
        if (i == finalReport)
            continue;
        // A step below 1 counts as 1 before doubling: 0.01 goes to 2, then 4, 8 and 10, where 16
        // is capped.
        const double doubled = std::min(std::max(steps[i - 1], 1.0) * 2.0, ProgressSmoother::kMaximumStep);
        EXPECT_TRUE(steps[i] == steps[i - 1] || steps[i] == doubled)
            << "cycle " << i << ": " << steps[i - 1] << " -> " << steps[i];
    }
}

// 100 lies in the same whole percent as 99.6: the end is told all the same.
TEST_F(Smoothing, TheHostIsToldTheEndAlsoFromWithinTheLastPercent)
{
    smoother.RaiseTarget(99.6);
    // ShowDirect and MarkSent bypass Tick, so told stays empty and whatever it holds later was
    // sent after 99.6.
    smoother.ShowDirect(99.6);
    smoother.MarkSent();
    smoother.RaiseTarget(100.0);
    for (int cycles = 0; smoother.Shown() < ProgressSmoother::kComplete && cycles < 200; ++cycles)
        Tick();
    ASSERT_FALSE(told.empty()) << "the host last heard 99.6";
    EXPECT_EQ(told.back(), ProgressSmoother::kComplete);
}

TEST_F(Smoothing, ExpectedDurationSetsTheStep)
{
    struct Case
    {
        unsigned milliseconds;
        unsigned storedDuration;
        double step;
    };
    // The step is the share of 100 that one 100 ms tick covers: 550 ms are 5.5 ticks, hence 100 /
    // 5.5. Shorter durations than 500 ms are stored as 500, so 200 and 499 both give 20.
    for (const Case& c :
         {Case{200, 500, 20.0}, Case{499, 500, 20.0}, Case{550, 550, 100.0 / 5.5}, Case{10000, 10000, 1.0}})
    {
        smoother.SetExpectedDuration(c.milliseconds, false);
        EXPECT_EQ(smoother.ExpectedDuration(), c.storedDuration) << c.milliseconds;
        EXPECT_DOUBLE_EQ(smoother.Step(), c.step) << c.milliseconds;
    }

    // The limit applies when a tick adds the step, not when the duration sets it, so Step could
    // return 20 above.
    smoother.SetExpectedDuration(200, false);
    Tick();
    EXPECT_DOUBLE_EQ(shown[0], ProgressSmoother::kMaximumStep) << "a step of 20 is clamped to 10 per tick";

    smoother.SetExpectedDuration(123, true);
    EXPECT_TRUE(smoother.IsDurationUnknown());
    EXPECT_EQ(smoother.ExpectedDuration(), 500u) << "an unknown duration keeps the estimate";
}

TEST_F(Smoothing, ReportsNeverMoveBack)
{
    EXPECT_TRUE(smoother.RaiseTarget(40.0));
    EXPECT_FALSE(smoother.RaiseTarget(20.0));
    EXPECT_FALSE(smoother.RaiseTarget(40.0));
    EXPECT_EQ(smoother.Target(), 40.0);
    EXPECT_TRUE(smoother.RaiseTarget(250.0));
    EXPECT_EQ(smoother.Target(), 100.0);
}

TEST_F(Smoothing, DurationEstimateGrowsAfterTenSecondsWhenTheModuleLags)
{
    smoother.RaiseTarget(10.0);
    // These cycles run from 0 to 9900 ms, just short of the 10 s; the next 30 start at 10000 ms.
    Ticks(100);
    EXPECT_EQ(smoother.ExpectedDuration(), 500u) << "no revision in the first 10 s";
    Ticks(30);
    EXPECT_GT(smoother.ExpectedDuration(), 500u) << "shown ahead of a slow module: the run takes longer";
}

TEST_F(Smoothing, ResetForgetsTheRunButKeepsStepAndDuration)
{
    smoother.SetExpectedDuration(1000, false);
    smoother.RaiseTarget(60.0);
    Ticks(5);
    const double step = smoother.Step();
    smoother.Reset();
    EXPECT_EQ(smoother.Target(), 0.0);
    EXPECT_EQ(smoother.Shown(), 0.0);
    EXPECT_EQ(smoother.Step(), step);
    EXPECT_EQ(smoother.ExpectedDuration(), 1000u);
    EXPECT_FALSE(runClock.IsRunning());
    // The counter stands at 500 by now, so 0 shows that the clock itself was cleared.
    EXPECT_EQ(runClock.GetElapsedMilliseconds(), 0u);
}
