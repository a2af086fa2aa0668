// The rules of the registry compaction module's check and resolve.
#include "modules/hivetidy/module/HivetidyRules.h"

#include <gtest/gtest.h>

using namespace hivetidy;

namespace
{
// Times are whole seconds here, so a limit of N days is tried at N * kDay - 1 and at N * kDay.
constexpr int64_t kDay = 86400;
// Any time other than 0 would do as the base: both AgeFigure and IsScanDue take 0 to mean that the
// event never happened.
constexpr int64_t kSolved = 1700000000;
} // namespace

// The figure grows back in steps, not day by day: nothing before day 3, then 10 % from day 3, 20 %
// from day 6, 40 % from day 12, 80 % from day 24 and the whole from day 48. With 3000 that gives
// 300, 600, 1200, 2400 and 3000.
TEST(HivetidyRules, AFigureAgesByTheWholeDaysSinceTheCompaction)
{
    struct Case
    {
        int64_t seconds;
        int aged;
    };
    // 3000 hundredths, seen the given time after a compaction.
    const Case cases[] = {
        {0, 0},
        {3 * kDay - 1, 0},
        {3 * kDay, 300},
        {4 * kDay, 300},
        {6 * kDay - 1, 300},
        {6 * kDay, 600},
        {12 * kDay - 1, 600},
        {12 * kDay, 1200},
        {24 * kDay - 1, 1200},
        {24 * kDay, 2400},
        {48 * kDay - 1, 2400},
        {48 * kDay, 3000},
        {400 * kDay, 3000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgeFigure(3000, kSolved + c.seconds, kSolved), c.aged) << c.seconds / kDay << " days";
    EXPECT_EQ(AgeFigure(2534, kSolved + kDay, 0), 2534) << "no compaction yet";
    // Twelve days give 40 %, and 7 * 0.4 = 2.8 is cut to 2, not rounded to 3.
    EXPECT_EQ(AgeFigure(7, kSolved + 12 * kDay, kSolved), 2) << "truncated toward zero";
}

TEST(HivetidyRules, AScanIsReusedForFourteenDaysLessASecond)
{
    // 14 * 86400 = 1209600, so the scan is due on exactly that second and not one before.
    EXPECT_FALSE(IsScanDue(kSolved + 1209599, kSolved));
    EXPECT_TRUE(IsScanDue(kSolved + 1209600, kSolved));
    EXPECT_TRUE(IsScanDue(kSolved, 0)) << "never scanned";
}

// A pending compaction wins over each outcome tried with it, and its level stays 0 even for a
// figure of 2534. Without one, the outcome decides first and the figure only tells found from
// nothing.
TEST(HivetidyRules, TheResultShowsPendingAbortedNotMeasuredFoundOrNothing)
{
    using Outcome = CheckOutcome;
    struct Case
    {
        bool pending;
        Outcome outcome;
        int figure;
        double level;
        const wchar_t* result;
        const wchar_t* description;
        const wchar_t* details;
    };
    const Case cases[] = {
        {true, Outcome::kFigure, 2534, 0.0, nullptr, L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_RESTART_NEEDED"},
        {true, Outcome::kAborted, 0, 0.0, nullptr, L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_RESTART_NEEDED"},
        {false, Outcome::kAborted, 2534, 0.0, nullptr, L"IDS_DEFRAG_NO_PROBLEM", L"IDS_DEFRAG_ABORTED"},
        {false, Outcome::kNotMeasured, 0, 0.0, L"IDS_DEFRAG_NOT_MEASURED_RESULT", L"IDS_DEFRAG_NOT_MEASURED",
         L"IDS_DEFRAG_ABORTED"},
        {false, Outcome::kFigure, 2534, 25.34, L"IDS_DEFRAG_FOUND", L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_DETA_BAD"},
        {false, Outcome::kFigure, 300, 3.0, L"IDS_DEFRAG_FOUND", L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_DETA_BAD"},
        {false, Outcome::kFigure, 0, 0.0, nullptr, L"IDS_DEFRAG_DESC_OK", L"IDS_DEFRAG_DETA_OK"},
    };
    for (const Case& c : cases)
    {
        const CheckResultKeys keys = CheckResultFor(c.pending, c.outcome, c.figure);
        const std::string what =
            std::to_string(c.pending) + std::to_string(static_cast<int>(c.outcome)) + std::to_string(c.figure);
        EXPECT_DOUBLE_EQ(keys.level, c.level) << what;
        // A null result key is an expected answer, so presence is compared first; the string
        // comparison then runs only when both sides have a key.
        EXPECT_EQ(keys.resultKey == nullptr, c.result == nullptr) << what;
        if (c.result && keys.resultKey)
        {
            EXPECT_STREQ(keys.resultKey, c.result) << what;
        }
        EXPECT_STREQ(keys.descriptionKey, c.description) << what;
        EXPECT_STREQ(keys.detailsKey, c.details) << what;
        // Only a level above 0 has a percentage to put into the details text.
        EXPECT_EQ(keys.formatDetails, c.level > 0) << what;
        // Only a check that measured nothing counts as one that did not happen.
        EXPECT_EQ(keys.measured, c.outcome != Outcome::kNotMeasured || c.pending) << what;
    }
    EXPECT_FALSE(IsCompactionPending(0));
    EXPECT_TRUE(IsCompactionPending(1));
    EXPECT_TRUE(IsCompactionPending(2));
    // 4 has neither bit 1 nor bit 2 set, so other bits alone must not make a compaction pending.
    EXPECT_FALSE(IsCompactionPending(4)) << "only the two registration bits";
}

// The first check of a session teaches slow and the second teaches fast. Each may fall only if the
// old time is more than 20 % above the new one: 5000 * 1.2 = 6000 keeps 6000 but drops 6001, and
// 800 * 1.2 = 960 keeps 960 but drops 1000.
TEST(HivetidyRules, ScanTimesKeepTheLongestAndDropOnlyAtTheirFirstCheck)
{
    struct Case
    {
        const char* what;
        ScanTimes before;
        int elapsed;
        int check;
        ScanTimes after;
    };
    const Case cases[] = {
        {"first check ever", {0, 0}, 5000, 1, {5000, 0}},
        {"first check, slower", {4000, 900}, 5000, 1, {5000, 900}},
        {"first check within 20 % keeps slow", {6000, 900}, 5000, 1, {6000, 900}},
        {"first check more than 20 % faster", {6001, 900}, 5000, 1, {5000, 900}},
        {"second check learns fast", {5000, 0}, 800, 2, {5000, 800}},
        {"second check more than 20 % faster drops fast", {5000, 1000}, 800, 2, {5000, 800}},
        {"second check within 20 % keeps fast", {5000, 960}, 800, 2, {5000, 960}},
        {"third check only grows", {5000, 1000}, 800, 3, {5000, 1000}},
        {"a later check longer than slow raises both", {5000, 1000}, 7000, 3, {7000, 7000}},
    };
    for (const Case& c : cases)
    {
        const ScanTimes times = UpdateScanTimes(c.before, c.elapsed, c.check);
        EXPECT_EQ(times.slow, c.after.slow) << c.what;
        EXPECT_EQ(times.fast, c.after.fast) << c.what;
    }
}

TEST(HivetidyRules, TheResolveWaitsAtTheHalfAndItsDurationIsLearnt)
{
    EXPECT_EQ(ResolveWaitProgress(0), 0.0);
    EXPECT_EQ(ResolveWaitProgress(3500), 25.0);
    // The wait fills the first half of the bar over 7000 ms in whole percents: 3500 gives 25, and
    // 6999 gives 49.99, cut to 49.
    EXPECT_EQ(ResolveWaitProgress(6999), 49.0);
    // A duration of 0 means none has been learnt yet, so 20000 is used instead.
    EXPECT_EQ(ResolveDuration(0), 20000u);
    EXPECT_EQ(ResolveDuration(7400), 7400u);
}

TEST(HivetidyRules, HourNumbersCountWholeHoursOfFileTime)
{
    const uint64_t hours = 3600000000ULL * 10;
    FILETIME time{};
    // FILETIME counts 100 ns units, so an hour is 36000000000 of them. One tick before hour 123457
    // must still give 123456, and the value needs both halves of the structure.
    const uint64_t ticks = 123456 * hours + hours - 1;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    EXPECT_EQ(HourNumber(time), 123456);
}
