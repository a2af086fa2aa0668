// The driver update module's rules, as tables.
#include "modules/drivefresh/module/DrivefreshRules.h"

#include <gtest/gtest.h>

using namespace drivefresh;

namespace
{
// Builds small package records and runs them through the rule functions that turn them into a
// level, texts and message ids. The first two tests walk a table and stream the row's name into a
// failure, so a broken rule points at its row. The last test checks single values for the expected
// duration, the completion message and the text formatting. No state is shared, so the tests can
// run in any order.
DriverPackageRecord Package(int id, const std::wstring& deviceClass, bool done = false)
{
    DriverPackageRecord package;
    package.Id = id;
    package.Class = deviceClass;
    package.Name = L"Package " + std::to_wstring(id);
    package.DownloadUrl = L"https://dl.test/" + std::to_wstring(id);
    package.Date = 1709164800;
    package.Done = done;
    return package;
}
} // namespace

TEST(DrivefreshRulesTest, ResultCountsTheOpenPackagesAndTellsAnUncheckedStateApart)
{
    struct Case
    {
        const char* name;
        std::vector<DriverPackageRecord> packages;
        // False gives the same level 0 and text "0" as an empty answer; the description id alone
        // tells the two apart.
        bool checked;
        // Share of open packages in percent, with ignored ones left out of both sides: in the
        // first row, package 1 is done, 2 is ignored and 3 is open, so 1 of 2 gives 50.
        double level;
        const wchar_t* text;
        const wchar_t* description;
        // Counts done packages even when their id is ignored, as the last row shows with package
        // 2.
        int solved;
    };
    const Case cases[] = {
        {"one done, one ignored, one open",
         {Package(1, L"NET", true), Package(2, L"NET"), Package(3, L"NET")},
         true,
         50,
         L"1",
         L"IDS_RESULT_DESCRIPTION_BAD",
         1},
        {"two open", {Package(1, L"NET"), Package(3, L"NET")}, true, 100, L"2", L"IDS_RESULT_DESCRIPTION_BAD", 0},
        {"three open",
         {Package(1, L"A"), Package(3, L"B"), Package(4, L"C")},
         true,
         100,
         L"3",
         L"IDS_RESULT_DESCRIPTION_BAD",
         0},
        {"done and ignored only",
         {Package(1, L"NET", true), Package(2, L"NET")},
         true,
         0,
         L"0",
         L"IDS_RESULT_DESCRIPTION_OK",
         1},
        {"an empty answer", {}, true, 0, L"0", L"IDS_RESULT_DESCRIPTION_OK", 0},
        {"no answer or no device", {}, false, 0, L"0", L"IDS_RESULT_DESCRIPTION_NOTCHECKED", 0},
        {"a done package counts as done even when ignored",
         {Package(2, L"NET", true)},
         true,
         0,
         L"0",
         L"IDS_RESULT_DESCRIPTION_OK",
         1},
    };
    for (const Case& c : cases)
    {
        // Id 2 is ignored in every row, so a row opts in by using Package(2, ...).
        const DriverResultRule rule = RuleForPackages(
            c.packages, [](int id) { return id == 2; }, c.checked);
        // An exact comparison of doubles works because 0, 50 and 100 have exact binary forms.
        EXPECT_EQ(rule.level, c.level) << c.name;
        EXPECT_EQ(rule.text, c.text) << c.name;
        EXPECT_STREQ(rule.descriptionId, c.description) << c.name;
        EXPECT_EQ(rule.solved, c.solved) << c.name;
    }
}

TEST(DrivefreshRulesTest, FirstDisplayOrMediaPackageInListOrderWhateverItsCase)
{
    struct Case
    {
        const char* name;
        std::vector<DriverPackageRecord> packages;
        // Name, URL, id and date joined by "###", or empty when no package qualifies. The class
        // must match as a whole: "DISPLAYS" does not count as DISPLAY.
        std::wstring text;
    };
    const Case cases[] = {
        {"second is display in lower case",
         {Package(1, L"NET"), Package(2, L"display"), Package(3, L"MEDIA")},
         L"Package 2###https://dl.test/2###2###1709164800"},
        {"media first",
         {Package(4, L"Media"), Package(5, L"DISPLAY")},
         L"Package 4###https://dl.test/4###4###1709164800"},
        {"neither", {Package(1, L"NET"), Package(6, L"DISPLAYS")}, L""},
        {"none", {}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstDisplayOrMediaText(c.packages), c.text) << c.name;
}

TEST(DrivefreshRulesTest, ExpectedDurationAndCompletionTexts)
{
    EXPECT_EQ(ExpectedCheckMs(L"5.1"), 90000u);
    EXPECT_EQ(ExpectedCheckMs(L"5.2"), 30000u);
    EXPECT_EQ(ExpectedCheckMs(L"6.1"), 30000u);
    EXPECT_EQ(ExpectedCheckMs(L"10.0"), 30000u);
    // An unknown version falls back to the short duration; 5.1 alone among these gets the long
    // one.
    EXPECT_EQ(ExpectedCheckMs(L""), 30000u);

    EXPECT_STREQ(CompletionTextId(PendingInstallStatus::Installed), L"IDS_CHECK_INSTALL_SUCCESS");
    EXPECT_STREQ(CompletionTextId(PendingInstallStatus::Failed), L"IDS_CHECK_INSTALL_ERROR");
    EXPECT_STREQ(CompletionTextId(PendingInstallStatus::RestartNeeded), L"IDS_CHECK_INSTALL_STARTAGAIN");
    // An undecided install has no message, so a caller must expect null here.
    EXPECT_EQ(CompletionTextId(PendingInstallStatus::Undecided), nullptr);

    // The inserted text holds a percent sign and "%d" of its own; both must come out unchanged, so
    // it may not be read as a format again.
    EXPECT_EQ(Formatted(L"The driver %s was installed.", L"100% new %d"), L"The driver 100% new %d was installed.");
    EXPECT_EQ(Formatted(L"%d newer drivers", L"3"), L"3 newer drivers");
    EXPECT_EQ(Formatted(L"no place", L"x"), L"no place");
}
