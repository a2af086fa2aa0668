// The flat exports of a bundle DLL: the fixed table (checked by the host as it
// binds them), null module pointers, identity texts, callbacks with their user
// data, hosts that are not alive, and independent objects.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

TEST(BundleExports, ANullModuleGetsTheFailureValues)
{
    BundleInstallation installation(L"Norvisafe");
    const auto lines = installation.Run({L"load", L"Norvisafe", L"null-exports"});
    EXPECT_EQ(Joined(lines), "load exports ok\n"
                             "null LoadModules -1\n"
                             "null GetModulesCount -1\n"
                             "null GetShortDescription -1\n"
                             "null GetResultLevelByIndex 0\n"
                             "null GetIdentifierByIndex -1\n"
                             "null GetModuleTypeByIndex 0\n"
                             "null GetSwitchStateByIndex 0\n"
                             "null IsResolvable 0\n"
                             "null IsBusy 0\n"
                             "null HasGUI 0\n"
                             "null GetTitle -1\n"
                             "null GetModuleType 0\n"
                             "null CastToSwitch 1\n"
                             "null done\n");
}

TEST(BundleExports, IdentityOfBothProducts)
{
    struct Case
    {
        const wchar_t* product;
        std::vector<std::string> expected;
    };
    // The title keeps its placeholder; the texts come from the bundle's own section.
    const Case cases[] = {
        {L"Norviclean", {"title 7 %pro3%", "identifier 11 norviclean", "type 141", "cast-switch 0"}},
        {L"Norvisafe",
         {"title 7 %pro4%", "identifier 10 norvisafe", "short 11 Keeps safe", "type 141", "cast-switch 0"}},
    };
    for (const Case& c : cases)
    {
        BundleInstallation installation(c.product);
        const auto lines = installation.Run({L"load", c.product, L"texts"});
        EXPECT_TRUE(InOrder(lines, c.expected));
    }
}

TEST(BundleExports, TextsExpandTheProductPlaceholders)
{
    BundleInstallation installation(L"Norviclean");
    const auto lines = installation.Run({L"load", L"Norviclean", L"texts"});
    const std::string expected = "Cleans the " + installation.CompanyWord() + " way";
    EXPECT_TRUE(Has(lines, "short " + std::to_string(expected.size() + 1) + " " + expected)) << Joined(lines);
}

// A callback gets back its user data and the module; a null host is refused
// and a host that is not alive hears nothing.
TEST(BundleExports, CallbacksCarryTheirUserDataAndHostsMustBeAlive)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=10\r\n");
    const auto lines = installation.Run({L"load", L"Norviclean", L"null-host", L"dead-host", L"D", L"host", L"A",
                                         L"callbacks", L"7", L"check-index", L"0"});
    EXPECT_TRUE(InOrder(lines, {"add-host null 0", "host A LoadBegin", "cb 7 LoadBegin", "host A CheckBegin -1",
                                "cb 7 CheckBegin -1", "host A CheckBegin 0", "cb 7 CheckBegin 0"}));
    for (const std::string& line : lines)
        EXPECT_NE(line.rfind("host D", 0), 0u) << line;
}

// Two objects of one DLL load and run their sub-modules each on its own.
TEST(BundleExports, TwoObjectsAreIndependent)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=10\r\n");
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"check", L"state", L"create", L"count", L"state", L"check-index",
                          L"0", L"state", L"use", L"0", L"destroy", L"use", L"1", L"modules", L"destroy"});
    EXPECT_TRUE(InOrder(lines, {"state 1", "create 2", "count 1", "state 0", "state 1", "destroyed",
                                "module 0 Junksweep kind 3 flags 0x21 state 1 level 10", "destroyed"}));
    EXPECT_EQ(installation.SubModuleCalls(), "Junksweep check -1\nJunksweep check -1\nJunksweep destroyed\n"
                                             "Junksweep destroyed\n");
}
