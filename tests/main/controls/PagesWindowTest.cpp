// The tab control with its product pages and the details slide in a window
// under the display, with the real product machine: pages_probe runs in a
// throw-away installation of both bundles whose sub-modules are copies of the
// bundle tests' sub-module (Junksweep with a page of its own), with the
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
class PagesInstallation
{
  public:
    // stepMs: the pause after each of a check's progress steps; ownPage: with the test
    // product that brings a page of its own.
    explicit PagesInstallation(int stepMs, bool ownPage = false) : m_install(L"Norviclean")
    {
        if (ownPage)
        {
            m_install.Fixture().CopyFromProgramFolder(L"testdata\\Norvipage\\Norvipage.dll",
                                                      L"products\\Norvipage\\Norvipage.dll");
            m_install.AddSubModule(L"Pagekeeper", L"Level=0\r\n");
        }
        const std::wstring steps = L"Steps=4\r\nStepMs=" + std::to_wstring(stepMs) + L"\r\n";
        m_install.Fixture().CopyFromProgramFolder(L"pages_probe.exe", L"pages_probe.exe");
        m_install.Fixture().CopyFromProgramFolder(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        m_install.Fixture().CopyFromProgramFolder(L"products\\Norvisafe\\Norvisafe.dll",
                                                  L"products\\Norvisafe\\Norvisafe.dll");
        m_install.AddSubModule(L"Junksweep", L"Level=30\r\nText=3\r\nPage=1\r\n" + steps);
        // Long enough that a loaded machine still shows its headline while it runs.
        m_install.AddSubModule(L"Regscrub", L"Level=0\r\nSteps=10\r\nStepMs=" + std::to_wstring(stepMs) + L"\r\n");
        m_install.AddSubModule(L"Hivetidy", L"Level=5\r\n");
        m_install.AddSubModule(L"Webscrub", L"Level=0\r\n");
        m_install.WriteTexts(std::wstring(kDefaultTexts) + L"[pages_probe]\r\n"
                                                           L"IDS_DASHBOARD_HEADLINE_SCAN=Scanning\r\n"
                                                           L"IDS_DASHBOARD_HEADLINE_SCAN_MODULE=Checking %s\r\n"
                                                           L"IDS_DASHBOARD_HEADLINE_CANCEL=Cancelled\r\n");
    }

    std::vector<std::string> Run(const std::vector<std::wstring>& arguments)
    {
        return TestSupport::AnswerLines(m_install.Fixture().Run(L"pages_probe.exe", arguments));
    }

    // The labels of the tracker's events of one category and action, in order.
    std::vector<std::string> Labels(const std::string& categoryAndAction)
    {
        return TestSupport::TrackerLabels(m_install.Fixture(), categoryAndAction);
    }

  private:
    BundleInstallation m_install;
};

std::string Find(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return line;
    return "(no line " + start + ")";
}

TEST(PagesWindow, TabsPagesBadgesTheSlideAndTheScanOfOneModule)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    // Steps long enough that a loaded machine still shows the product working.
    PagesInstallation install(250);
    const std::vector<std::string> lines = install.Run({L"run"});
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(Find(lines, "TIMEOUT"), "(no line TIMEOUT)");
    EXPECT_EQ(Find(lines, "box"), "(no line box)");

    // Two products: tabs 1125-1127, badges 1128 and 1130, the dashboard's without a window.
    EXPECT_EQ(Find(lines, "tabs "), "tabs 1125/- 1126/1128 1127/1130 pages=3 with windows=3");
    EXPECT_EQ(Find(lines, "select "), "select 1 0 0 selected=2 top=2");
    EXPECT_EQ(Find(lines, "select of module "), "select of module regscrub=1");
    EXPECT_EQ(Find(lines, "select of kind="), "select of kind=2");
    EXPECT_EQ(Find(lines, "commands "), "commands settings about restore help");
    // Only the clicks were counted, the active tab too; then the four command buttons.
    EXPECT_EQ(install.Labels("CLICKS|MENU"),
              (std::vector<std::string>{"BTN_DASHBOARD", "BTN_norviclean", "BTN_norviclean", "BTN_SETTINGS",
                                        "BTN_ABOUT", "BTN_RESET", "BTN_HELP"}));

    // The summary row, the automatic modules, the manual headline before Hivetidy (flag 0x10).
    EXPECT_EQ(Find(lines, "rows "), "rows 1:-1 0:0 0:1 2:-1 0:2 height=700");
    EXPECT_EQ(Find(lines, "low stack "), "low stack height=512");
    EXPECT_EQ(Find(lines, "name "), "name NORVICLEAN description=1");

    EXPECT_EQ(Find(lines, "working "), "working band=yellow loading=1 symbol=0");
    EXPECT_EQ(Find(lines, "checked "), "checked band=red frame=0 loading=0 headline=Problems found badge=1 level=" +
                                           Find(lines, "checked ").substr(Find(lines, "checked ").rfind('=') + 1));
    // A run of one module is a run of the product too: its begin turns the band yellow, the module's own
    // begin then names the module.
    EXPECT_EQ(Find(lines, "module headline="), "module headline=Checking Regscrub title band=yellow loading=1");
    EXPECT_EQ(Find(lines, "module checked "), "module checked band=red");

    EXPECT_EQ(Find(lines, "in "), "in 500,250,125,63,32,16,0 shown=1 back=1 tabs enabled=0");
    EXPECT_EQ(Find(lines, "out "), "out 500,750,875,937,968,984,-1 shown=0 back=0 tabs enabled=1");
    EXPECT_EQ(Find(lines, "by message "), "by message shown=1 back=1 tabs enabled=0");
    EXPECT_EQ(Find(lines, "closed "), "closed shown=0 back=0 tabs enabled=1");
    EXPECT_EQ(Find(lines, "no own page "), "no own page shown=0 back=0 tabs enabled=1");
    EXPECT_EQ(install.Labels("CLICKS|SHOWDETAILS"), (std::vector<std::string>{"Junksweep", "Junksweep", "Junksweep"}));

    EXPECT_EQ(Find(lines, "after whole product end "), "after whole product end pending=JUNKSWEEP");
    EXPECT_EQ(Find(lines, "after other module "), "after other module pending= shown=0 back=0 tabs enabled=1");
    EXPECT_EQ(Find(lines, "after its own check "), "after its own check pending= shown=1 back=1 tabs enabled=0");
}

// Tab k is row k only until a product with a page of its own: that tab shows
// the product's page where the stack stands, and the later tabs their own rows.
TEST(PagesWindow, AProductWithItsOwnPageShowsItInThePageAreaAndTheOtherTabsKeepTheirPages)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    PagesInstallation install(15, true);
    const std::vector<std::string> lines = install.Run({L"own"});
    SCOPED_TRACE(Joined(lines));
    EXPECT_EQ(Find(lines, "TIMEOUT"), "(no line TIMEOUT)");
    // The dashboard and two product pages; four tabs.
    EXPECT_EQ(Find(lines, "pages="), "pages=3 tabs=4");
    EXPECT_EQ(Find(lines, "tab norviclean:"), "tab norviclean: page of norviclean list=1");
    EXPECT_EQ(Find(lines, "tab norvisafe:"), "tab norvisafe: page of norvisafe list=1");
    // In the page stack's place: right of the 210 pixel menu, above its bottom offset of 10.
    EXPECT_EQ(Find(lines, "tab norvipage:"), "tab norvipage: own row=-1 visible=1 list=0 badge=1 at 210,0 790x700");
    EXPECT_EQ(Find(lines, "dashboard "), "dashboard own visible=0 list=1 top=0");
    EXPECT_EQ(Find(lines, "details over own page "), "details over own page hidden=1 back=1");
    // The page stays the product's; only its window went with the tab control.
    EXPECT_EQ(Find(lines, "released "), "released own window=0");
}

// Fifty closes in ten runs of five: a run's window is slow to build under Wine,
// and on a loaded machine ten of them came near a run's time limit.
TEST(PagesWindow, ClosingWhileChecksAndSlidesRunCallsNoFreedControl)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    PagesInstallation install(15);
    for (int run = 0; run < 10; ++run)
    {
        const std::vector<std::string> lines = install.Run({L"close", L"5", std::to_wstring(run * 5)});
        ASSERT_EQ(lines.size(), 1u) << Joined(lines);
        EXPECT_EQ(lines[0], "loops=5") << "run " << run;
    }
}
} // namespace
