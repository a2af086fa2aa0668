// The check rows in a window under the display, with the real product
// machine: rows_probe runs in a throw-away installation of Norviclean whose
// sub-modules are copies of the bundle tests' sub-module, with the recording
// tracker beside it.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"
#include "tests/support/WindowFixtures.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs rows_probe.exe inside a prepared installation and judges the check rows by the lines it
// prints. The constructor lays out the probe, the tracker library and three sub-modules; Run then
// starts one scenario by name, and Find picks its answer lines by their first words. ClickLabels
// and the registry value read through Install show what a run left behind, so they make sense only
// after Run.
class RowsInstallation
{
  public:
    // Junksweep's script differs per test and Hivetidy's can be replaced, while Regscrub keeps a
    // level of 0 and one step. Each string is the text of a sub-module's settings, one key per
    // line.
    explicit RowsInstallation(const std::wstring& junksweep, const std::wstring& hivetidy = L"Level=5\r\n")
        : m_install(L"Norviclean")
    {
        m_install.Fixture().CopyFromProgramFolder(L"rows_probe.exe", L"rows_probe.exe");
        m_install.Fixture().CopyFromProgramFolder(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        m_install.AddSubModule(L"Junksweep", junksweep);
        m_install.AddSubModule(L"Regscrub", L"Level=0\r\nSteps=1\r\n");
        m_install.AddSubModule(L"Hivetidy", hivetidy);
        // Writing this file also puts user\reports in place, the folder that the "opened" line of
        // the run scenario has to name.
        m_install.Fixture().WriteText(L"user\\reports\\kept.txt", L"a report");
    }

    std::vector<std::string> Run(const std::vector<std::wstring>& arguments)
    {
        return TestSupport::AnswerLines(m_install.Fixture().Run(L"rows_probe.exe", arguments));
    }

    // The labels of the click events the tracker got, in order.
    std::vector<std::string> ClickLabels()
    {
        return TestSupport::TrackerLabels(m_install.Fixture(), "CLICKS|PRODUCTCTRL");
    }

    BundleInstallation& Install() { return m_install; }

  private:
    BundleInstallation m_install;
};

// Returns the first line that begins with the given text; rfind from position 0 compares at the
// start of the line alone. The trailing space in the callers' texts keeps "cancel " from matching
// "cancelled ". Without a match the result names the missing start, so a failed comparison
// explains itself.
std::string Find(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0)
            return line;
    return "(no line " + start + ")";
}

TEST(RowsWindow, RowsFollowTheRunsAndClicksReachTheMachineThePageAndTheTracker)
{
    // Skipped before the installation is built, so a machine without a display does no needless
    // work.
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    // Level and Text come back below as bar=30 and result=3 once the check is done.
    RowsInstallation install(L"Level=30\r\nText=3\r\nSteps=8\r\nStepMs=120\r\nPage=1\r\n");
    const std::vector<std::string> lines = install.Run({L"run"});
    const std::string all = Joined(lines);
    // Puts the probe's whole output into each failure message of this test.
    SCOPED_TRACE(all);

    EXPECT_EQ(Find(lines, "start "), "start scan enabled=1 details=0 bar=0 result= menu=1");
    EXPECT_EQ(Find(lines, "scan forgets "), "scan forgets shown=0 other=1 past the end=0");
    EXPECT_EQ(Find(lines, "rescan forgets "), "rescan forgets shown=0");
    // The bar follows the progress, so its value depends on the moment.
    EXPECT_EQ(Find(lines, "working ").rfind("working cancel enabled=1 details=0 bar=", 0), 0u);
    // The end of the line is checked apart from its beginning, because the changing bar value
    // stands between them.
    EXPECT_NE(Find(lines, "working ").find(" result= menu=0"), std::string::npos);
    EXPECT_EQ(Find(lines, "other while busy "), "other while busy scan enabled=0 details=0 bar=0 result= menu=0")
        << "an idle row of a busy product";
    EXPECT_EQ(Find(lines, "checked "), "checked solve enabled=1 details=1 bar=30 result=3 menu=1");
    EXPECT_EQ(Find(lines, "other menu rebuilds "), "other menu rebuilds 2") << "once busy, once idle";
    EXPECT_NE(all.find("page details 0"), std::string::npos);
    EXPECT_EQ(Find(lines, "cancel "), "cancel animating=1 wait cursor=1");
    EXPECT_NE(Find(lines, "cancelled ").find("wait cursor=0"), std::string::npos) << "ended with the run";
    EXPECT_NE(all.find("opened "), std::string::npos);
    // Just the end of the path is compared, since its beginning depends on where the installation
    // lies.
    EXPECT_NE(Find(lines, "opened ").find("\\user\\reports"), std::string::npos);
    EXPECT_EQ(Find(lines, "after disable "), "after disable enabled=0 product=0 title opacity=0.5 other opacity=1.0");
    EXPECT_NE(all.find("page refresh"), std::string::npos);
    EXPECT_EQ(Find(lines, "no product "), "no product boxes=1 Critical Error loading product, please reinstall.");

    std::vector<BYTE> value;
    // Disabling must outlive the run: the registry holds one binary byte of 0 for Junksweep.
    EXPECT_EQ(install.Install().ReadValue(L"ENABLED_Junksweep", value), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value, std::vector<BYTE>{0});

    const std::vector<std::string> expected{"BTN_SCAN_JUNKSWEEP", "BTN_MORE_JUNKSWEEP",    "BTN_SOLVEJUNKSWEEP",
                                            "BTN_SCAN_JUNKSWEEP", "BTN_CANCEL_JUNKSWEEP",  "MENU_DETAILSJUNKSWEEP",
                                            "BTN_MORE_JUNKSWEEP", "MENU_RESCAN_JUNKSWEEP", "MENU_REPORTS_JUNKSWEEP"};
    // The vectors are compared whole, so a missing, doubled or reordered click fails. The labels
    // are literal, some with an underscore before the product and some without.
    EXPECT_EQ(install.ClickLabels(), expected);
}

TEST(RowsWindow, ACheckThatMeasuredNothingShowsItsTextBesideAnEmptyBar)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    // Here Hivetidy's default script gives way to one that gives up and carries the text Unknown.
    RowsInstallation install(L"Level=30\r\n", L"Level=0\r\nText=Unknown\r\nGiveUp=1\r\n");
    const std::vector<std::string> lines = install.Run({L"unmeasured"});
    // Not the full bar of a level of 0, which reads as all clear.
    EXPECT_EQ(Find(lines, "unmeasured "), "unmeasured scan enabled=1 details=0 bar=0 result=Unknown menu=1 state=3")
        << Joined(lines);
}

TEST(RowsWindow, ARowDestroyedWhileItsCheckRunsGetsNoEvent)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    RowsInstallation install(L"Level=30\r\nText=3\r\nSteps=3\r\nStepMs=50\r\n");
    // The second argument is the number of loops and comes back in the answer as loops=50.
    const std::vector<std::string> lines = install.Run({L"destroy", L"50"});
    // Must stop the test on a mismatch, because the next lines read lines[0].
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_EQ(lines[0].rfind("loops=50 with events after destruction=", 0), 0u) << lines[0];
    // A count of 0 would mean that no event came after a row was destroyed, and the case would
    // have gone untested.
    EXPECT_NE(lines[0], "loops=50 with events after destruction=0") << "the runs went on after the rows were gone";
}
} // namespace
