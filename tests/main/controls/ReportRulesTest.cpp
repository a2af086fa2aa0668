// The report window's and report dialog's rules without windows: reading the
// statistics text, the headline, the dialog's rows and height, and the
// title's UTF-8 repair.
#include "main/controls/report/ReportRules.h"
#include "main/services/TextRedecode.h"
#include "main/window/report/ReportDlgRules.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <limits>
#include <string>

namespace
{
// Feeds literal statistics texts through ReadReportStatistics and hands the resulting
// ReportStatistics on to the emptiness, headline, adding and row rules, comparing exact values.
// ReportDialogHeight and RedecodeUtf8Text are checked apart from that path. The tests share no
// state, so their order is free. kNone is the largest 64-bit value, which the reader must accept
// without clamping.
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

// Joins the headline keys with a semicolon after each, so one string comparison checks both the
// number of rows and their order.
std::wstring Keys(const std::vector<ReportDialogRow>& rows)
{
    std::wstring keys;
    for (const ReportDialogRow& row : rows)
        keys += std::wstring(row.headlineKey) + L";";
    return keys;
}
} // namespace

TEST(ReportRulesTest, StatisticsTextsAreReadValueByValue)
{
    // The first token is the boot time, the second the disk space, the sixth the updates and the
    // eighth the mobile bytes. In "5000##7" the empty token takes no place, so 7 becomes the
    // second value; text that is no number reads as 0.
    struct Case
    {
        const wchar_t* text;
        uint32_t boot;
        uint64_t disk;
        uint32_t updates;
        uint64_t mobile;
    } cases[] = {
        {L"5000##7", 5000, 7, 0, 0}, // an empty token between separators is skipped
        {L"0#0#0#0#0#3#0#0", 0, 0, 3, 0},
        {L"##1#2", 1, 2, 0, 0},
        {L"", 0, 0, 0, 0},
        {L"abc#x", 0, 0, 0, 0},
        {L"1#2#3#4#5#6#7#8#9#10", 1, 2, 6, 8}, // tokens after the eighth are ignored
        {L"4294967295#0#0#0#0#0#0#18446744073709551615", 4294967295u, 0, 0, kNone},
        // too large for 32 bits: the largest value, never a wrap to zero that drops the report
        {L"4294967296#0#0#0#0#99999999999", 4294967295u, 0, 4294967295u, 0},
    };
    for (const Case& c : cases)
    {
        const ReportStatistics s = ReadReportStatistics(c.text);
        EXPECT_EQ(s.BootTimeMs, c.boot) << c.text;
        EXPECT_EQ(s.DiskSpaceBytes, c.disk) << c.text;
        EXPECT_EQ(s.UpdatesCount, c.updates) << c.text;
        EXPECT_EQ(s.MobileBytes, c.mobile) << c.text;
    }
    // A null text must read like an empty one, with each value at zero.
    EXPECT_TRUE(IsEmptyStatistics(ReadReportStatistics(nullptr)));
    EXPECT_TRUE(IsEmptyStatistics(ReadReportStatistics(L"0#0#0#0#0#0#0#0")));
    // The 1 stands in the eighth and last place, so an emptiness test that stopped earlier would
    // fail here.
    EXPECT_FALSE(IsEmptyStatistics(ReadReportStatistics(L"0#0#0#0#0#0#0#1")));
}

TEST(ReportRulesTest, TheFirstValueAboveZeroChoosesTheHeadline)
{
    // In the second case the values stand in the third and seventh places, which lead to the
    // default headline. Texts with fewer than eight tokens leave the rest at zero.
    const struct
    {
        const wchar_t* text;
        const wchar_t* key;
    } cases[] = {
        {L"0#0#0#0#0#3#0#0", L"IDS_REPORTCTRL_HEADLINE_UPDATES"},
        {L"0#0#1048576#0#0#0#2#0", L"IDS_REPORTCTRL_HEADLINE_DEFAULT"},
        {L"1#1#1#1#1#1#1#1", L"IDS_REPORTCTRL_HEADLINE_BOOTTIME"},
        {L"0#1#0#1", L"IDS_REPORTCTRL_HEADLINE_DISKSPACE"},
        {L"0#0#0#2#2", L"IDS_REPORTCTRL_HEADLINE_PRIVACY"},
        {L"0#0#0#0#2#2", L"IDS_REPORTCTRL_HEADLINE_STABILITY"},
        {L"0#0#0#0#0#0#0#9", L"IDS_REPORTCTRL_HEADLINE_MOBILE"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ReportHeadlineKey(ReadReportStatistics(c.text)), c.key) << c.text;
}

TEST(ReportRulesTest, ChildrenAddUpAndEachValueWrapsAtItsWidth)
{
    // Adding wraps where reading clamps: 4294967295 + 2 leaves 1 in 32 bits, and the disk space
    // does the same in 64 bits.
    ReportStatistics sum = ReadReportStatistics(L"4294967295#18446744073709551615#0#1");
    AddReportStatistics(sum, ReadReportStatistics(L"2#2#5#1"));
    EXPECT_EQ(sum.BootTimeMs, 1u);
    EXPECT_EQ(sum.DiskSpaceBytes, 1u);
    EXPECT_EQ(sum.RamBytes, 5u);
    EXPECT_EQ(sum.PrivacyCount, 2u);
}

TEST(ReportRulesTest, DialogRowsFollowTheFixedOrderAndSkipUpdates)
{
    // Two fields are set and two rows expected, so the others must start at zero. 12345 ms becomes
    // 12.345 seconds.
    ReportStatistics s;
    s.BootTimeMs = 12345;
    s.PrivacyCount = 7;
    std::vector<ReportDialogRow> rows = ReportDialogRows(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, ReportDialogRow::Value::Seconds);
    EXPECT_DOUBLE_EQ(rows[0].seconds, 12.345);
    EXPECT_STREQ(rows[1].lineKey, L"IDS_REPORT_PRIVACY_LINE");
    EXPECT_EQ(rows[1].count, 7u);

    EXPECT_TRUE(ReportDialogRows(ReadReportStatistics(L"0#0#0#0#0#9#0#0")).empty()) << "updates give no row";

    // Eight values give seven rows, because the sixth, the updates, has none.
    rows = ReportDialogRows(ReadReportStatistics(L"1#2#3#4#5#6#7#18446744073709551615"));
    EXPECT_EQ(Keys(rows), L"IDS_REPORT_BOOTTIME_HEADLINE;IDS_REPORT_DISKSPACE_HEADLINE;IDS_REPORT_RAM_HEADLINE;"
                          L"IDS_REPORT_PRIVACY_HEADLINE;IDS_REPORT_STABILITY_HEADLINE;IDS_REPORT_OTHERS_HEADLINE;"
                          L"IDS_REPORT_MOBILE_HEADLINE;");
    // The mobile row is the last one, and its value of 2^64 - 1 must switch it to the empty line;
    // the value 5 below must not.
    const ReportDialogRow& mobile = rows.back();
    EXPECT_TRUE(mobile.emptyLine) << "2^64 - 1 is no figure";
    EXPECT_STREQ(mobile.fallbackPartKey, L"REPORTDLG_DISKSPACE");
    EXPECT_EQ(mobile.defaultPart.left, 657);
    EXPECT_FALSE(ReportDialogRows(ReadReportStatistics(L"0#0#0#0#0#0#0#5")).back().emptyLine);
}

TEST(ReportRulesTest, DialogHeightTakesTheLargerOfIconAndRows)
{
    // icon, row height, rows, footer, top, headline line, gap, bottom, box image, box label line
    const struct
    {
        // Two rows of 75 make 150, which loses to an icon of 165 but beats one of 100. The last
        // term is likewise the larger of box image and label line: 12 against 17 gives 17.
        ReportDialogMetrics metrics;
        int height;
    } cases[] = {
        {{165, 75, 2, 66, 40, 36, 20, 10, 20, 17}, 165 + 66 + 40 + 36 + 20 + 20 + 20},
        {{100, 75, 2, 66, 40, 36, 20, 10, 20, 17}, 150 + 66 + 40 + 36 + 20 + 20 + 20},
        {{100, 75, 2, 66, 40, 36, 20, 10, 12, 17}, 150 + 66 + 40 + 36 + 20 + 20 + 17},
        {{0, 75, 0, 66, 40, 36, 20, 10, 20, 17}, 0 + 66 + 40 + 36 + 20 + 20 + 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportDialogHeight(c.metrics), c.height);
}

// The byte literal is split before "fung" because a hex escape swallows each hex digit that
// follows, and f is one.
TEST(ReportRulesTest, TitlesHoldingUtf8BytesAreDecoded)
{
    // "Prüfung" as UTF-8 bytes read in the thread's code page, as a narrow path would leave it.
    const char utf8[] = "Pr\xC3\xBC"
                        "fung";
    wchar_t mangled[32] = {};
    // The length of -1 converts the closing zero as well, so the buffer holds a terminated string;
    // a result of 0 would mean failure.
    ASSERT_GT(MultiByteToWideChar(CP_THREAD_ACP, 0, utf8, -1, mangled, 32), 0);
    EXPECT_EQ(std::wstring(RedecodeUtf8Text(KvString(mangled)).GetString()), L"Pr\u00FCfung");
    // Text that is already right must come back unchanged, including a real umlaut and the empty
    // string.
    for (const wchar_t* plain : {L"Pr\u00FCfung", L"Regscrub", L""})
        EXPECT_EQ(std::wstring(RedecodeUtf8Text(KvString(plain)).GetString()), plain);
}
