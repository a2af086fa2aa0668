// Version tests, the SSD trim start, the market table and the service settings.
#include "foundation/paths/InstallConfig.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/MarketInfo.h"
#include "foundation/system/ServiceSettings.h"
#include "foundation/system/SsdTrim.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemExtras, NewerVersionRules)
{
    struct Case
    {
        DWORD platform;
        DWORD major;
        DWORD minor;
        bool windows7;
        bool windows10;
    };
    // The major number decides before the minor one: 10.0 passes the Windows 7 test (6.1) although
    // its minor is lower, and 5.2 fails it although its minor is higher. A platform that is not NT
    // fails both tests whatever its numbers.
    const Case cases[] = {
        {500, 6, 0, false, false}, // Vista
        {500, 6, 1, true, false},  {500, 6, 3, true, false},   {500, 10, 0, true, true},
        {500, 5, 2, false, false}, {400, 10, 0, false, false}, // not NT
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.platform) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(IsReleaseOrLater(WindowsRelease::Windows7, c.platform, c.major, c.minor), c.windows7);
        EXPECT_EQ(IsReleaseOrLater(WindowsRelease::Windows10, c.platform, c.major, c.minor), c.windows10);
    }
    DWORD major = 0, minor = 0, platform = 0;
    // Mind the argument order: this call fills major, minor, platform, while IsReleaseOrLater
    // takes the platform first.
    ASSERT_TRUE(GetWindowsVersion(major, minor, platform));
    EXPECT_EQ(IsWindows7OrLater(), IsReleaseOrLater(WindowsRelease::Windows7, platform, major, minor));
    EXPECT_EQ(IsWindows10OrLater(), IsReleaseOrLater(WindowsRelease::Windows10, platform, major, minor));
}

// Wine has no defrag.exe: the start fails and says so.
TEST(SystemExtras, SsdTrimStartsTheNativeOptimiserAndTellsItsFailure)
{
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    std::wstring expected = windows;
    // Windows gives the folder without a closing backslash unless it is the root of a drive, so
    // one is added only where it is missing.
    if (expected.back() != L'\\')
        expected += L'\\';
    EXPECT_EQ(GetSsdTrimProgramPath(), expected + L"System32\\defrag.exe") << "a 64-bit process is native";

    if (!IsWindows7OrLater())
        GTEST_SKIP() << "the prefix reports a Windows before 7";
    TestSupport::TraceLogWatch log;
    EXPECT_FALSE(RunSsdTrim(L'C'));
    EXPECT_TRUE(log.Contains(L"Starting SSD TRIM for drive C")) << log.NewText();
    EXPECT_TRUE(log.Contains(L"SSDTrim for drive C has failed with lastError: ")) << log.NewText();

    // A character that is no drive letter is refused with a message of its own.
    EXPECT_FALSE(RunSsdTrim(L'&'));
    EXPECT_TRUE(log.Contains(L"SSDTrim: no drive letter given")) << log.NewText();
}

TEST(SystemExtras, MarketAndEditionIndexTheFigures)
{
    struct Case
    {
        const wchar_t* language;
        const wchar_t* regKey;
        const wchar_t* module;
        const wchar_t* product;
        const wchar_t* market;
        const wchar_t* edition;
        // Row and column in one number. For EN_US with Plus it is 6 x 7 + 1 = 43, which the loop
        // splits into 43 / 7 = 6 and 43 % 7 = 1, giving the figures 1061 and 2061. The 7 written
        // in the cases has to equal MarketTables::kEditions.
        int cell; // language index x 7 + edition index
    };
    // Language and product are matched regardless of case, and an unknown or empty language falls
    // back to the row of en_ii. The partner's registry key wins over the word "Plus" in the
    // product, and a module name moves the cell from column 5 to column 6 while the edition name
    // stays the same.
    const Case cases[] = {
        {L"de_DE", L"Altivo", L"", L"Altivo", L"D", L"", 0},
        {L"EN_US", L"Altivo", L"", L"Altivo Plus", L"US", L"Plus", 6 * 7 + 1},
        {L"sv_se", L"", L"", L"altivo TRIAL", L"SE", L"Trial", 14 * 7 + 4},
        {L"en_ii", L"", L"", L"Altivo Pro", L"II", L"Professional", 7 * 7 + 2},
        {L"xx_yy", L"", L"", L"", L"II", L"", 7 * 7 + 0},
        {L"fi_fi", L"Altivo_PartnerLine_9", L"", L"Altivo Plus", L"FL", L"altivo_partnerline_9", 12 * 7 + 5},
        {L"fi_fi", L"Altivo_PartnerLine_9", L"partnermodule", L"", L"FL", L"altivo_partnerline_9", 12 * 7 + 6},
        {L"", L"", L"", L"basic plus", L"II", L"Basic", 7 * 7 + 0}, // the first edition word wins
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::wstring(c.language) + L" " + c.regKey + L" " + c.product);
        const MarketInfo info = GetMarketInfoFor(c.language, c.regKey, c.module, c.product);
        EXPECT_STREQ(info.marketCode.GetString(), c.market);
        EXPECT_STREQ(info.editionName.GetString(), c.edition);
        const int language = c.cell / MarketTables::kEditions;
        const int edition = c.cell % MarketTables::kEditions;
        EXPECT_EQ(info.firstFigure, 1000 + language * 10 + edition);
        EXPECT_EQ(info.secondFigure, 2000 + language * 10 + edition);
    }
}

TEST(SystemExtras, StyleXmlIsBesideTheGraphics)
{
    const KvOSAL::KvPath style = GetStyleXmlPath();
    EXPECT_STREQ(style.GetFileName().GetString(), L"style.xml");
    // The folder is compared with that of the graphics path instead of a fixed text, so the test
    // holds wherever the program is installed.
    EXPECT_STREQ(style.GetFolder().GetString(), GetGrafixImagePath().GetFolder().GetString());
}
