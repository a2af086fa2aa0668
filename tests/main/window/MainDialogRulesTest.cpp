// The main window's rules without a window: its first size, the run events,
// the placement of its children and the montage's free file name.
#include "main/window/MainDialogRules.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace
{
// Seconds since 1970 of a local calendar time.
long long LocalTime(int year, int month, int day)
{
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return static_cast<long long>(_mktime64(&local));
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

TEST(MainDialogRules, TheFirstHeightFollowsTheWorkArea)
{
    const struct
    {
        int workArea;
        int initial;
        int height;
        int minimum;
    } cases[] = {
        {650, 700, 650, 600},   // a low screen: its whole height, a lower minimum
        {1200, 700, 700, 670},  // room enough: the style's height
        {700, 700, 700, 670},   // not below the work area: the work area's height
        {669, 700, 669, 600},   // just below the minimum
        {1200, 1300, 1200, 670} // a style higher than the screen
    };
    for (const auto& c : cases)
    {
        const DialogHeights heights = ComputeInitialHeights(c.workArea, c.initial, 670);
        EXPECT_EQ(heights.height, c.height) << c.workArea;
        EXPECT_EQ(heights.minimumHeight, c.minimum) << c.workArea;
    }
}

TEST(MainDialogRules, FirstAndMonthlyRunEvents)
{
    const struct
    {
        const char* what;
        int appHasRun;
        long long last;
        long long now;
        bool first;
        bool monthly;
    } cases[] = {
        {"first start", 0, -1, LocalTime(2026, 5, 10), true, false},
        {"first start, an old monthly mark", 0, LocalTime(2020, 1, 1), LocalTime(2026, 5, 10), true, false},
        {"same month", 1, LocalTime(2026, 5, 1), LocalTime(2026, 5, 31), false, false},
        {"next month", 1, LocalTime(2026, 4, 30), LocalTime(2026, 5, 1), false, true},
        {"January after December", 1, LocalTime(2025, 12, 20), LocalTime(2026, 1, 3), false, true},
        {"same month a year later", 1, LocalTime(2025, 5, 10), LocalTime(2026, 5, 10), false, true},
        {"never noted", 1, -1, LocalTime(2026, 5, 10), false, true},
        {"a clock set back", 1, LocalTime(2026, 6, 1), LocalTime(2026, 5, 10), false, false},
    };
    for (const auto& c : cases)
    {
        const RunEvents events = DecideRunEvents(c.appHasRun, c.last, c.now);
        EXPECT_EQ(events.firstRun, c.first) << c.what;
        EXPECT_EQ(events.monthlyRun, c.monthly) << c.what;
    }
}

TEST(MainDialogRules, ChildrenPlacement)
{
    DialogLayoutInput input;
    input.width = 1048;
    input.height = 661;
    input.hasReport = true;
    input.reportOffset = 110;
    DialogLayout layout = ComputeDialogLayout(input);
    EXPECT_TRUE(SameRect(layout.images, RECT{0, 0, 1048, 661}));
    EXPECT_TRUE(SameRect(layout.foot, RECT{0, 611, 1048, 661}));
    EXPECT_TRUE(SameRect(layout.tabs, RECT{0, 0, 1048, 611}));
    // Collapsed: only its show-button strip of 10 pixels lies inside the client area.
    EXPECT_TRUE(SameRect(layout.report, RECT{220, 651, 220 + 818, 771}));

    input.footShown = false;
    input.reportOffset = 0;
    layout = ComputeDialogLayout(input);
    EXPECT_TRUE(SameRect(layout.tabs, RECT{0, 0, 1048, 661}));
    EXPECT_TRUE(SameRect(layout.report, RECT{220, 541, 1038, 661}));
}

TEST(MainDialogRules, TheMontageNeverOverwritesAFile)
{
    std::set<std::wstring> files;
    const auto exists = [&files](const KvString& name) { return files.count(name.GetString()) > 0; };
    const KvString first = FreeMontageName(L"C:\\Altivo", L"en_II", L"05_03_2026", exists);
    EXPECT_STREQ(first.GetString(), L"C:\\Altivo\\Altivo_en_II_05_03_2026.png");
    files.insert(first.GetString());
    const KvString second = FreeMontageName(L"C:\\Altivo", L"en_II", L"05_03_2026", exists);
    EXPECT_STREQ(second.GetString(), L"C:\\Altivo\\Altivo_en_II_05_03_2026_2.png");
    files.insert(second.GetString());
    EXPECT_STREQ(FreeMontageName(L"C:\\Altivo", L"en_II", L"05_03_2026", exists).GetString(),
                 L"C:\\Altivo\\Altivo_en_II_05_03_2026_3.png");
}
