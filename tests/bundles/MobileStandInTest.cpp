// The shipped mobile cleaner as a sub-module of Norviclean: the bundle loads
// it (no refusal in the trace), check-all checks it and it finds nothing, in
// the texts of its own section; it offers no resolve, so neither resolve-all
// nor a resolve by index touches it, and the skipped resolve leaves it checked
// rather than resolving for good.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

namespace
{
const std::wstring kMobileTexts = L"[VidiriRurozEdovev]\r\n"
                                  L"IDS_TITLE=Phones\r\n"
                                  L"IDS_CHECK_BTN_TITLE=Look\r\n"
                                  L"IDS_RESULT_NO_DEVICE=No phone\r\n"
                                  L"IDS_RESULT_DESC_NO_DEVICE=None connected\r\n"
                                  L"IDS_RESULT_DETA_NO_DEVICE=Connect one\r\n";
} // namespace

TEST(MobileStandIn, NorvicleanChecksItAndItFindsNothingToClean)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=30\r\n");
    installation.Fixture().CopyFromProgramFolder(L"modules\\VidiriRurozEdovev\\VidiriRurozEdovev.dll",
                                                 L"modules\\VidiriRurozEdovev\\VidiriRurozEdovev.dll");
    installation.WriteTexts(std::wstring(kDefaultTexts) + kMobileTexts);

    const auto lines = installation.Run({L"load", L"Norviclean", L"modules", L"check", L"resolve", L"resolve-index",
                                         L"1", L"modules", L"sub-texts", L"1", L"destroy"});
    EXPECT_TRUE(InOrder(lines, {"module 1 VidiriRurozEdovev kind 2 flags 0x95 state 0 level 0",
                                "module 0 Junksweep kind 3 flags 0x21 state 2 level 0",
                                "module 1 VidiriRurozEdovev kind 2 flags 0x95 state 1 level 0", "sub 1 type 7",
                                "sub 1 title 7 \"Phones\"", "sub 1 check 5 \"Look\"", "sub 1 resolve -1 \"\"",
                                "sub 1 text 9 \"No phone\"", "sub 1 description 15 \"None connected\"",
                                "sub 1 details 12 \"Connect one\"", "destroyed"}));
    // Only the test sub-module logs its calls.
    EXPECT_EQ(installation.SubModuleCalls(), "Junksweep check -1\nJunksweep resolve -1\nJunksweep destroyed\n");
    EXPECT_EQ(installation.TraceLog().find("refused"), std::string::npos) << installation.TraceLog();
}
