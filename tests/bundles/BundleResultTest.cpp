// The bundle's own result summed from its sub-modules, and its JSON texts.
#include "tests/support/BundleInstallation.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

// Each sub-module with problems adds 100 / (loaded sub-modules), whatever its
// own level: checked (state 1), resolve aborted (4) and resolved (2) count,
// a check aborted (3), a level of 0 and display flag 0x04 do not.
TEST(BundleResult, LevelAndTextCountTheSubModulesWithProblems)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nText=3\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=0\r\n");
    installation.AddSubModule(L"RecycleBinShredderModule", L"Level=80\r\nSteps=4\r\n");
    installation.AddSubModule(L"Regscrub", L"Level=60\r\nResolvedLevel=20\r\n");
    installation.AddSubModule(L"Hivetidy", L"Level=70\r\nSteps=4\r\n");
    installation.AddSubModule(L"VidiriRurozEdovev", L"Level=90\r\n");
    const auto lines = installation.Run({L"load",   L"Norviclean",    L"callbacks", L"7",
                                         L"update", L"result",        L"check",     L"refuse-at",
                                         L"2",      L"resolve-index", L"2",         L"resolve-index",
                                         L"3",      L"refuse-at",     L"4",         L"check-index",
                                         L"4",      L"modules",       L"update",    L"result"});
    EXPECT_TRUE(InOrder(lines, {"result level 0 text \"\" description \"No problems\" details \"Nothing to do\"",
                                "module 0 Junksweep kind 3 flags 0x21 state 1 level 30",
                                "module 1 PowerSaverModule kind 3 flags 0x21 state 1 level 0",
                                "module 2 RecycleBinShredderModule kind 3 flags 0x1 state 4 level 80",
                                "module 3 Regscrub kind 3 flags 0x21 state 2 level 20",
                                "module 4 Hivetidy kind 2 flags 0x11 state 3 level 70",
                                "module 5 VidiriRurozEdovev kind 2 flags 0x95 state 1 level 90",
                                "result level 50 text \"3\" description \"Problems found\" details "
                                "\"Some checks found problems\""}));
}

TEST(BundleResult, WithoutSubModulesTheResultIsGood)
{
    BundleInstallation installation(L"Norvisafe");
    const auto lines = installation.Run({L"load", L"Norvisafe", L"check", L"update", L"result", L"count"});
    EXPECT_TRUE(
        InOrder(lines, {"result level 0 text \"\" description \"No problems\" details \"Nothing to do\"", "count 0"}));
}

// Every listed sub-module keeps its icon rectangle, installed or not.
TEST(BundleResult, ImagesOfBothProductsAsJson)
{
    for (const wchar_t* product : {L"Norviclean", L"Norvisafe"})
    {
        BundleInstallation installation(product);
        const auto lines = installation.Run({L"load", product, L"images"});
        ASSERT_EQ(lines.size(), 2u) << Joined(lines);
        EXPECT_TRUE(MatchesGolden(std::wstring(L"bundles\\images-") + product + L".json", lines[1].substr(7)));
    }
}

// A bundle's sub-results are always an empty array; a copy answers the full
// length, also when cut, and is always terminated.
TEST(BundleResult, SubResultsAreAnEmptyArray)
{
    BundleInstallation installation(L"Norviclean");
    const auto lines = installation.Run(
        {L"load", L"Norviclean", L"subresults", L"0", L"subresults", L"1", L"subresults", L"2", L"subresults", L"10"});
    EXPECT_TRUE(InOrder(lines, {"subresults 3 ", "subresults 2 ", "subresults 2 [", "subresults 2 []"}));
}
