/*
 * Pins down how dates, time spans, split text and stopwatches behave, mostly by comparing exact
 * texts and tick counts. One fixed moment from Sample feeds the formatting, parsing and arithmetic
 * tests, so changing it shifts the expected values in all three. Stopwatch arithmetic runs on a
 * counter that the test moves itself, while the timestamp test reads the real clock and so checks
 * bounds. A tick is 100 nanoseconds: 10,000 of them make a millisecond.
 */
#include "framework/module/DateTime.h"
#include "framework/module/DateTimeText.h"
#include "framework/module/Stopwatch.h"
#include "framework/module/TimeSpan.h"

#include <gtest/gtest.h>

namespace
{
// 2016-11-02 10:22:33.123456 and 7 ticks, UTC.
DateTime Sample()
{
    return DateTime(2016, 11, 2, 10, 22, 33, 123, 456, 7);
}

// Time moves only when a test changes the counter. At 1000 counts a second, one count is one
// millisecond.
class HandClockStopwatch : public Stopwatch
{
  public:
    HandClockStopwatch() : Stopwatch(1000, false) {}
    // Not zero, so an elapsed value that forgot to subtract the start mark would be 5000 too high.
    uint64_t now = 5000;

  protected:
    uint64_t ReadCounter() const override { return now; }
};
} // namespace

TEST(DateTime, FormatsWithoutAndWithAPattern)
{
    const DateTime sample = Sample();
    EXPECT_EQ(sample.Format(L"", false), L"2016-11-02_10:22:33.123.456.7");
    // The length of a letter run is a minimum width: D gives 2, DD gives 02, YY still gives 2016
    // and YYYYY pads to 02016. Case matters too: MM is the month, mm the minute.
    const struct
    {
        const wchar_t* pattern;
        const wchar_t* text;
    } cases[] = {
        {L"DD.MM.YYYY hh:mm", L"02.11.2016 10:22"},
        {L"YYYYMMDD-hhmmss", L"20161102-102233"},
        {L"D/M/YY s.fff uuu t", L"2/11/2016 33.123 456 7"},
        {L"YYYYY", L"02016"},
        // A "%" in a pattern is text, never a format directive.
        {L"%x%n%% hh", L"%x%n%% 10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sample.Format(c.pattern, false), c.text) << c.pattern;
}

TEST(DateTime, ParsesOnlyItsOwnForm)
{
    // Seconds and the parts after them may be missing and count as zero. A part is read as a whole
    // number, so ".5" means 5 milliseconds, not 500.
    const struct
    {
        const wchar_t* text;
        bool parses;
        uint64_t ticks;
    } cases[] = {
        {L"2016-11-02_10-22", true, DateTime(2016, 11, 2, 10, 22, 0, 0, 0, 0).Ticks()},
        {L"2016-11-02_10-22-33.123.456.7", true, Sample().Ticks()},
        {L"2016-11-02_10-22-33.5", true, DateTime(2016, 11, 2, 10, 22, 33, 5, 0, 0).Ticks()},
        // The default text form uses ":" and does not come back.
        {L"2016-11-02_10:22:33.123.456.7", false, 0},
        {L"2016-11-02", false, 0},
        {L"2016-11_10-22", false, 0},
        {L"2016-13-02_10-22", false, 0},
        {L"2016-x1-02_10-22", false, 0},
        {L"", false, 0},
    };
    for (const auto& c : cases)
    {
        // Starts at 99 ticks to show that a failed parse sets the result to 0 instead of leaving
        // it alone.
        DateTime parsed(99);
        EXPECT_EQ(DateTime::Parse(c.text, false, parsed), c.parses) << c.text;
        EXPECT_EQ(parsed.Ticks(), c.ticks) << c.text;
    }
}

TEST(DateTime, UnixTimeIsZeroUpToTheEpoch)
{
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 0, 0, 0, 0).ToUnixTime(), 0);
    EXPECT_EQ(DateTime(1969, 12, 31, 23, 59, 59, 0, 0, 0).ToUnixTime(), 0);
    EXPECT_EQ(DateTime(1601, 1, 1, 0, 0, 0, 0, 0, 0).ToUnixTime(), 0);
    EXPECT_EQ(DateTime(1970, 1, 1, 0, 0, 1, 0, 0, 0).ToUnixTime(), 1);
    // These seconds are Sample's moment without its fraction, 2016-11-02 10:22:33.
    EXPECT_EQ(DateTime::FromUnixTime(1478082153).ToUnixTime(), 1478082153);
    EXPECT_EQ(DateTime::FromUnixTime(0).Ticks(), DateTime::kUnixEpoch);
}

TEST(DateTime, ArithmeticAndTheUnixRange)
{
    const DateTime sample = Sample();
    const DateTime later = sample + TimeSpan(0, 1, 30, 0);
    EXPECT_EQ((later - sample).TotalMinutes(), 90);
    EXPECT_EQ(later - TimeSpan(0, 1, 30, 0), sample);
    EXPECT_LT(sample, later);
    // Both limits stay one day (86400 seconds) inside the range of a signed 32-bit Unix time.
    EXPECT_EQ(DateTime::MinUnixDate().ToUnixTime(), 86400);
    EXPECT_EQ(DateTime::MaxUnixDate().ToUnixTime(), 2147483647 - 86400);
    const SYSTEMTIME broken = sample.ToSystemTime(false);
    // The lost part is 456 microseconds * 10 + 7 ticks = 4567 ticks.
    EXPECT_EQ(DateTime(broken, false).Ticks(), sample.Ticks() - 4567) << "SYSTEMTIME holds whole milliseconds";
}

TEST(TimeSpan, PartsTotalsAndText)
{
    // 25 hours carry over: one whole day, and an hours part of 1.
    const TimeSpan day(0, 25, 0, 0);
    EXPECT_EQ(day.TotalDays(), 1);
    EXPECT_EQ(day.Hours(), 1);
    EXPECT_EQ(day.TotalMinutes(), 1500);

    const TimeSpan negative = TimeSpan::Zero() - TimeSpan(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(negative.Format(L""), L"-01.02:03:04.005.006.7");
    // Each part carries the sign of the whole span.
    EXPECT_EQ(negative.Hours(), -2);
    EXPECT_EQ(negative.Microseconds(), -6);
    EXPECT_EQ(negative.TicksPart(), -7);
    // A pattern prints the parts without the sign, unlike the default form above.
    EXPECT_EQ(negative.Format(L"D hh:mm:ss fff"), L"1 02:03:04 005");

    // The default form shows days only when there are any, and puts one sign in front.
    const struct
    {
        TimeSpan span;
        const wchar_t* text;
    } cases[] = {
        {TimeSpan(0, 0, 5, 6, 7), L"00:05:06.007.000.0"},
        {TimeSpan(0) - TimeSpan(0, 0, 0, 5), L"-00:00:05.000.000.0"},
        {TimeSpan(12, 0, 0, 0), L"12.00:00:00.000.000.0"},
        {TimeSpan::Zero(), L"00:00:00.000.000.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.span.Format(L""), c.text);

    EXPECT_EQ((TimeSpan(0, 0, 0, 10) * 1.5).TotalSeconds(), 15);
    // 3.5 ticks are cut to 3, not rounded.
    EXPECT_EQ((TimeSpan(7) / 2.0).Ticks(), 3);
    // Overflow wraps around to the smallest value; it does not saturate.
    EXPECT_EQ((TimeSpan::MaxValue() + TimeSpan(1)).Ticks(), TimeSpan::MinValue().Ticks());
}

TEST(SplitText, KeepsEmptyPiecesButNoEmptyTail)
{
    EXPECT_EQ(SplitText(L"a--b-", L'-'), (std::vector<std::wstring>{L"a", L"", L"b"}));
    EXPECT_EQ(SplitText(L"-a", L'-'), (std::vector<std::wstring>{L"", L"a"}));
    EXPECT_TRUE(SplitText(L"", L'-').empty());
}

TEST(Stopwatch, StartKeepsTheMarkOfARunningWatch)
{
    HandClockStopwatch watch;
    watch.Start();
    watch.now += 1500;
    // A second Start must not move the mark, or only the last 500 counts would be measured.
    watch.Start();
    watch.now += 500;
    EXPECT_EQ(watch.ElapsedCounts(), 2000u);
    EXPECT_EQ(watch.ElapsedSeconds(), 2u);
    EXPECT_EQ(watch.ElapsedMicroseconds(), 2'000'000u);
    EXPECT_EQ(watch.Elapsed().TotalMilliseconds(), 2000);
    watch.Stop();
    // Counts that pass while stopped are left out: 2000 + 300 = 2300 counts, which is 23,000,000
    // ticks.
    watch.now += 700;
    watch.Start();
    watch.now += 300;
    EXPECT_EQ(watch.ElapsedTicks(), 23'000'000u) << "Start after Stop goes on from what was measured";
    EXPECT_EQ(watch.Frequency(), 1000u);
}

TEST(Stopwatch, TimestampsFollowThePerformanceCounter)
{
    const uint64_t first = Stopwatch::TimestampMilliseconds();
    Sleep(20);
    const uint64_t second = Stopwatch::TimestampMilliseconds();
    EXPECT_GE(second - first, 15u);
    // The difference is unsigned, so a clock running backwards would give a huge number and fail
    // here.
    EXPECT_LT(second - first, 60'000u);
    EXPECT_GE(Stopwatch::TimestampTicks() / 10'000, second);
}
