// The module's rules as tables: level, expected resolve duration, the update
// of the duration measurements, and the ticks a resolve takes from the saved file.
#include "modules/regscrub/module/RegscrubRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace regscrub;

// Below the cap the level is three times the root of the count. The table brackets the cap: 1111
// problems give about 99.995, while 1112 would give about 100.04 and is held at 100. A negative
// count gives 0, so no root of it is taken.
TEST(RegscrubRules, LevelGrowsWithTheRootOfTheProblemsUpTo100)
{
    const struct
    {
        int found;
        double level;
    } cases[] = {
        {-3, 0.0},     {0, 0.0},      {1, 3.0}, {4, 6.0}, {12, 3.0 * std::sqrt(12.0)}, {1111, 3.0 * std::sqrt(1111.0)},
        {1112, 100.0}, {50000, 100.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LevelForProblems(c.found), c.level) << c.found;
}

TEST(RegscrubRules, OnlyTickedEntriesCount)
{
    // The second text of an entry holds its count. Entries a and d give 4 + 3 = 7; b's 9 is left
    // out because it is unticked, and c's "x" is no number and adds nothing.
    CCheckDetails details;
    details.AddEntry(L"a", L"4", true, -1, true);
    details.AddEntry(L"b", L"9", false, -1, true);
    details.AddEntry(L"c", L"x", true, -1, true);
    details.AddEntry(L"d", L"3", true, -1, true);
    EXPECT_EQ(SumTickedCounts(details), 7);
    EXPECT_EQ(SumTickedCounts(CCheckDetails()), 0);
}

TEST(RegscrubRules, ExpectedResolveDuration)
{
    // A fast time wins whenever there is one. With only a slow time the answer is a quarter of it,
    // so 80000 gives 20000. The 300000 stands in only when both are zero: a slow time of 3 gives
    // 0, not the default.
    const struct
    {
        int slow;
        int fast;
        unsigned expected;
    } cases[] = {{0, 0, 300000}, {80000, 0, 20000}, {80000, 7000, 7000}, {0, 7000, 7000}, {3, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ExpectedResolveDuration(c.slow, c.fast), c.expected) << c.slow << " " << c.fast;
}

TEST(RegscrubRules, MeasurementUpdate)
{
    // The counter before the run picks the rule: 0 works on slowMs, 1 on fastMs, and from 2 on
    // times can only rise. Each run adds one to it.
    const struct
    {
        const char* what;
        Measurement before;
        int ms;
        Measurement after;
    } cases[] = {
        {"first run after a boot", {0, 0, 0}, 5000, {5000, 0, 1}},
        {"slower first run raises slow", {4000, 0, 0}, 5000, {5000, 0, 1}},
        {"much faster first run lowers slow", {10000, 0, 0}, 5000, {5000, 0, 1}},
        {"slightly faster first run keeps slow", {5500, 0, 0}, 5000, {5500, 0, 1}},
        {"second run sets fast", {5000, 0, 1}, 3000, {5000, 3000, 2}},
        {"much faster second run lowers fast", {5000, 6000, 1}, 3000, {5000, 3000, 2}},
        {"later runs only raise fast", {5000, 3000, 2}, 1000, {5000, 3000, 3}},
        {"later slower run raises both", {5000, 3000, 2}, 6000, {6000, 6000, 3}},
    };
    for (const auto& c : cases)
    {
        // UpdateMeasurement changes its argument in place and the table is const, so each case
        // works on a copy.
        Measurement m = c.before;
        UpdateMeasurement(m, c.ms);
        EXPECT_EQ(m.slowMs, c.after.slowMs) << c.what;
        EXPECT_EQ(m.fastMs, c.after.fastMs) << c.what;
        EXPECT_EQ(m.sameBootCounter, c.after.sameBootCounter) << c.what;
    }
}

TEST(RegscrubRules, ResolveTakesTheTicksOfTheSavedFile)
{
    CCheckDetails saved;
    saved.AddEntry(L"a", L"1", true, -1, true);
    saved.AddEntry(L"b", L"2", false, -1, true);
    saved.AddEntry(L"d", L"5", true, -1, true);

    CCheckDetails own;
    own.AddEntry(L"a", L"1", true, -1, true);  // ticked in both
    own.AddEntry(L"b", L"2", true, -1, true);  // unticked in the file
    own.AddEntry(L"c", L"3", true, -1, true);  // not in the file
    own.AddEntry(L"d", L"5", false, -1, true); // unticked here
    TakeSavedTicks(own, saved);
    // Entries are matched by what they are, not by position: c and the file's d both sit at index
    // 2, yet c ends unticked. A tick survives only if both sides have it, so d stays unticked
    // although the file ticks it.
    const bool expected[] = {true, false, false, false};
    for (int32_t entry = 0; entry < 4; ++entry)
        EXPECT_EQ(own.IsActive(entry, -1, false), expected[entry]) << entry;

    CCheckDetails fresh;
    TakeSavedTicks(fresh, saved);
    ASSERT_EQ(fresh.GetCount(-1, false), 3) << "an object without details takes the file's";
    EXPECT_FALSE(fresh.IsActive(1, -1, false));
    EXPECT_EQ(fresh.GetAdditional(2, -1, false), L"5");
}
