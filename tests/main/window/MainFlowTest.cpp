// The whole main window under the display: main_flow_probe runs the real main
// dialog, started with "scan:Junksweep", in a throw-away installation of both
// bundles whose sub-modules are copies of the bundle tests' sub-module
// (Junksweep with a page of its own), with the report logger stand-in and the
// recording tracker beside it.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"
#include "tests/support/WindowFixtures.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(MainFlow, ScanTabsACheckSingleReportsAndAResolveSummaryThroughTheWholeMainDialog)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    BundleInstallation install(L"Norviclean");
    InstallFixture& fixture = install.Fixture();
    fixture.CopyFromProgramFolder(L"main_flow_probe.exe", L"main_flow_probe.exe");
    fixture.CopyFromProgramFolder(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
    fixture.CopyFromProgramFolder(L"products\\Norvisafe\\Norvisafe.dll", L"products\\Norvisafe\\Norvisafe.dll");
    // Junksweep finds nothing, so only the check of Norvisafe turns a band and a badge.
    install.AddSubModule(L"Junksweep", L"Level=0\r\nPage=1\r\nSteps=4\r\nStepMs=100\r\n");
    install.AddSubModule(L"Regscrub", L"Level=0\r\n");
    install.AddSubModule(L"Webscrub", L"Level=30\r\nText=3\r\nSolved=7\r\nSteps=4\r\nStepMs=50\r\n");
    // The first start's settings wizard is not this test's.
    install.WriteValue(L"SETTINGSWIZARD_SHOWN", REG_BINARY, {1});

    const std::vector<std::string> lines = TestSupport::AnswerLines(fixture.Run(L"main_flow_probe.exe", {L"run"}));
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(LineStartingWith(lines, "TIMEOUT"), "(no line TIMEOUT)");

    // scan:<module>: its product's tab at once, its details page after its check, then back.
    EXPECT_EQ(LineStartingWith(lines, "start "), "start tabs=3 selected=norviclean page=norviclean");
    EXPECT_EQ(LineStartingWith(lines, "scan page "), "scan page shown=1 back=1 tabs enabled=0 pending= slid=1");
    EXPECT_EQ(LineStartingWith(lines, "scan page closed "), "scan page closed shown=0 back=0 tabs enabled=1 slid=1");
    EXPECT_EQ(LineStartingWith(lines, "clicked "),
              "clicked norvisafe=norvisafe norviclean=norviclean dashboard=dashboard");
    EXPECT_EQ(TestSupport::TrackerLabels(fixture, "CLICKS|MENU"),
              (std::vector<std::string>{"BTN_norvisafe", "BTN_norviclean", "BTN_DASHBOARD"}));
    EXPECT_EQ(TestSupport::TrackerLabels(fixture, "CLICKS|SHOWDETAILS"), (std::vector<std::string>{"Junksweep"}));

    // A check of the whole product turns its page's band and its tab's badge.
    EXPECT_EQ(LineStartingWith(lines, "before check "), "before check symbol=0 badge=0");
    EXPECT_EQ(LineStartingWith(lines, "after check "), "after check band=red badge=1");

    // Three single reports, one after another, stepped through; the dialog keeps the window at
    // its bottom edge, 220 from the left and 10 from the right, collapsed to its 10 pixel strip.
    EXPECT_EQ(LineStartingWith(lines, "reports before "),
              "reports before painted=0 left=220 right gap=10 bottom gap=-110 height=120");
    EXPECT_EQ(LineStartingWith(lines, "reports 1/1"),
              "reports 1/1:First 2/2:Second 3/3:Third open left=220 right gap=10 bottom gap=0 height=120");
    EXPECT_EQ(LineStartingWith(lines, "previous "), "previous 1/3 previous=0 next=1");
    EXPECT_EQ(LineStartingWith(lines, "next "), "next 2/3:Second previous=1 next=1");
    EXPECT_EQ(LineStartingWith(lines, "closed painted="),
              "closed painted=1 left=220 right gap=10 bottom gap=-110 height=120");

    // The resolve of Norvisafe: Webscrub's own report is listed, the summary opens the dialog over the
    // shaded window; Continue with the box ticked turns the dialog off.
    EXPECT_EQ(LineStartingWith(lines, "module report "), "module report 4/4:Webscrub title");
    EXPECT_EQ(LineStartingWith(lines, "summary "), "summary rows=1 dimmed=1 after=0 listed=4");
    EXPECT_EQ(TestSupport::TrackerLabels(fixture, "CLICKS|REPORTDLG"), (std::vector<std::string>{"OK"}));
    std::vector<BYTE> value;
    EXPECT_EQ(install.ReadValue(L"REPORTDLG", value), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value, (std::vector<BYTE>{0}));
    EXPECT_EQ(lines.empty() ? std::string() : lines.back(), "closed");
}
} // namespace
