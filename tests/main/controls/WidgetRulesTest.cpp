// The dashboard widgets' rules, headless: the CPU text and sweep, the
// thermometer's column and placement, the news widget's mode, reminder,
// address and fitting rules.
#include "main/controls/widgets/WidgetRules.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Calls the CPU, thermometer and news rules with literal inputs and compares exact numbers, so the
// rounding and the limits are pinned down along with the formulas. Offsets and percentages that
// don't come out even are mostly rounded up, while the sweep of the CPU ring is cut down to whole
// degrees. The functions get what they need as arguments, so the tests share no state and may run
// in any order.
TEST(CpuRuleTest, TextAndSweepFollowTheLevel)
{
    // The text rounds up and the sweep down: 0.372 gives 37.2, shown as 38%, and 133.92 degrees,
    // drawn as 133. The text may pass 100% but the sweep stops at 360. The case 0.07 matters
    // because 0.07 * 100 comes out just above 7 in floating point, and a bare ceil would show 8%.
    const struct
    {
        double level;
        const wchar_t* text;
        int sweep;
    } cases[] = {
        {0.372, L"38%", 133}, {1.2, L"120%", 360}, {0.0, L"0%", 0},   {0.07, L"7%", 25},     {0.5, L"50%", 180},
        {1.0, L"100%", 360},  {-0.3, L"0%", 0},    {0.001, L"1%", 0}, {0.999, L"100%", 359},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CpuRule::LoadText(c.level), CString(c.text)) << c.level;
        EXPECT_EQ(CpuRule::LoadSweep(c.level), c.sweep) << c.level;
    }
    // Comparisons with NaN are false, so a plain range check can let it through; it has to read as
    // no load.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CpuRule::LoadText(notANumber), CString(L"0%"));
    EXPECT_EQ(CpuRule::LoadSweep(notANumber), 0);
}

TEST(CpuRuleTest, TheRingIsCentredWithHalvesRoundedUp)
{
    // The box is 95 by 200 and the ring 72 square: 23 are left across, halved to 11.5 and rounded
    // up to 12, and 128 down, halved to 64.
    const RECT ring = CpuRule::RingBox(RECT{10, 20, 105, 220});
    EXPECT_EQ(ring.left, 10 + 12) << "ceil(23 / 2)";
    EXPECT_EQ(ring.top, 20 + 64);
    EXPECT_EQ(ring.right - ring.left, 72);
    EXPECT_EQ(ring.bottom - ring.top, 72);
}

TEST(ThermometerRuleTest, TheColumnSpansTheTopFifthOfTheScale)
{
    // The fill is (level - 0.8) / 0.2, held between 0 and 1, so 0.9 fills half. The column is not
    // yet hot at 0.98 but is at 0.99.
    const struct
    {
        double level;
        double fill;
        bool hot;
    } cases[] = {
        {0.0, 0.0, false},  {0.8, 0.0, false}, {0.9, 0.5, false}, {0.98, 0.9, false},
        {0.99, 0.95, true}, {1.0, 1.0, true},  {1.5, 1.0, true},  {-1.0, 0.0, false},
    };
    for (const auto& c : cases)
    {
        const ThermometerRule::Reading reading = ThermometerRule::ReadingOf(c.level);
        // Differences such as 0.9 - 0.8 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(reading.fill, c.fill, 1e-9) << c.level;
        EXPECT_EQ(reading.hot, c.hot) << c.level;
    }
}

TEST(ThermometerRuleTest, TheImageIsCentredAndTheColumnRisesFromAboveTheBulb)
{
    // An image of 26 by 77 in a box of 95 by 200: the top is 123 / 2, rounded up to 62, and the
    // column starts 65 below it, at 127, in the middle of the image's width.
    const ThermometerRule::Geometry empty = ThermometerRule::GeometryOf(95, 200, 26, 77, 0.0);
    EXPECT_EQ(empty.x, 35) << "ceil(69 / 2)";
    EXPECT_EQ(empty.y, 62);
    EXPECT_EQ(empty.y1, 127);
    EXPECT_EQ(empty.y2, 127) << "no column: both ends meet";
    EXPECT_EQ(empty.x1, 35 + 13);
    EXPECT_EQ(empty.x2, empty.x1);

    // The full column ends at 66, so it can rise by 61. Half of that is 30.5, rounded up to 31.
    EXPECT_EQ(ThermometerRule::GeometryOf(95, 200, 26, 77, 1.0).y2, 66);
    EXPECT_EQ(ThermometerRule::GeometryOf(95, 200, 26, 77, 0.5).y2, 127 - 31) << "ceil(61 x 0.5)";
    EXPECT_EQ(ThermometerRule::ColumnTop(127, 77, 3.0), 66) << "a fill past 1 stops at the top";
}

TEST(NewsfeedRuleTest, APictureWinsThenTheItemThenTheReminder)
{
    using namespace NewsfeedRule;
    const struct
    {
        bool picture, item, reminder;
        int mode;
    } cases[] = {
        {true, true, true, kModePicture},      {false, true, true, kModeNewsItem}, {false, false, true, kModeReminder},
        {false, false, false, kModeFixedText}, {true, false, false, kModePicture},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseMode(c.picture, c.item, c.reminder), c.mode) << c.picture << c.item << c.reminder;
}

TEST(NewsfeedRuleTest, OnlyACheckSinceTheBootIsRemindedOf)
{
    // The uptime puts the boot at kNow - 3601. A check at that very second is not reminded of, one
    // a second later is, and a time ahead of the clock counts as due.
    constexpr LONGLONG kNow = 1'800'000'000;
    constexpr ULONGLONG kUptimeMs = 3'600'500; // 3601 s rounded up
    const struct
    {
        LONGLONG lastCheck;
        bool due;
    } cases[] = {
        {kNow - 60, true}, {kNow - 3600, true}, {kNow - 3601, false}, {kNow - 86400, false},
        {0, false},        {-1, false},         {kNow + 10, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewsfeedRule::IsReminderDue(c.lastCheck, kNow, kUptimeMs), c.due) << c.lastCheck;
}

TEST(NewsfeedRuleTest, TheButtonOpensOnlyParsedWebAddresses)
{
    // A shell may crash on an address of 2,100 characters rather than refuse it.
    const std::wstring page = L"https://corvanti.example/";
    // Exactly 2048 characters are still accepted. The table below keeps pointers into both
    // strings, so they have to outlive it.
    const std::wstring longest = page + std::wstring(2048 - page.size(), L'a');
    const std::wstring tooLong = page + std::wstring(2100 - page.size(), L'a');
    // The scheme's case does not matter, and an IP address with a port is fine. Refused are an
    // empty host, other schemes, a space, a user part, a port that is no number and backslashes.
    const struct
    {
        const wchar_t* address;
        bool openable;
    } cases[] = {
        {longest.c_str(), true},
        {tooLong.c_str(), false},
        {L"https://www.corvanti.example/news?id=4", true},
        {L"HTTP://corvanti.example", true},
        {L"http://127.0.0.1:8080/a", true},
        {L"https://", false},
        {L"https:///path", false},
        {L"file:///C:/Windows/notepad.exe", false},
        {L"C:\\Windows\\notepad.exe", false},
        {L"javascript:alert(1)", false},
        {L"https://corvanti.example/a b", false},
        {L"https://user@evil.example/", false},
        {L"https://corvanti.example:80x/", false},
        {L"https://corvanti.example\\..\\x", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewsfeedRule::IsOpenableAddress(c.address), c.openable) << c.address;
}

TEST(NewsfeedRuleTest, OnlyANewsItemWithoutLinkHidesTheButton)
{
    using namespace NewsfeedRule;
    EXPECT_FALSE(IsButtonShown(kModeNewsItem, L""));
    EXPECT_TRUE(IsButtonShown(kModeNewsItem, L"https://corvanti.example"));
    EXPECT_TRUE(IsButtonShown(kModeFixedText, L""));
    EXPECT_TRUE(IsButtonShown(kModeReminder, L""));
}

TEST(NewsfeedRuleTest, FontsShrinkByOnePointToFitButNotBelowSix)
{
    using NewsfeedRule::FitFontSize;
    // A fake measure of ten units per point. In 99 units size 10 needs 100 and fails, size 9 needs
    // 90 and fits; at 5 units nothing fits, and the size stays at 6.
    const auto tenPerPoint = [](int size) { return size * 10; };
    EXPECT_EQ(FitFontSize(14, 200, tenPerPoint), 14);
    EXPECT_EQ(FitFontSize(14, 99, tenPerPoint), 9);
    EXPECT_EQ(FitFontSize(14, 5, tenPerPoint), 6) << "the floor";
    EXPECT_EQ(NewsfeedRule::TitleWidthLimit(200), 250);
    EXPECT_EQ(NewsfeedRule::TitleWidthLimit(300), 300);
}

TEST(NewsfeedRuleTest, TextAndButtonTakeTheirPlaces)
{
    // The offset (120 - 51) / 2 is an integer division giving 34, so the text starts at 74. The
    // rectangle keeps its height of 120 all the same.
    const RECT text = NewsfeedRule::TextRect(200, 200, 40, 51);
    EXPECT_EQ(text.left, 10);
    EXPECT_EQ(text.right, 190);
    EXPECT_EQ(text.top, 40 + (120 - 51) / 2);
    EXPECT_EQ(text.bottom - text.top, 120);

    // A label of 80 makes a button of 110, centred in 200, with its lower edge 10 above the
    // bottom.
    const RECT wide = NewsfeedRule::ButtonRect(200, 200, 80);
    EXPECT_EQ(wide.left, 45);
    EXPECT_EQ(wide.right, 155);
    EXPECT_EQ(wide.top, 160);
    EXPECT_EQ(wide.bottom, 190);
    // A label wider than the widget is capped: 101 less 20 leaves 81.
    const RECT narrow = NewsfeedRule::ButtonRect(101, 200, 200);
    EXPECT_EQ(narrow.right - narrow.left, 81);
    EXPECT_EQ(narrow.left, 10) << "ceil(20 / 2)";
}
} // namespace
