// The dashboard in a window under the display, with the real product machine:
// dashboard_probe runs in a throw-away installation of both bundles whose
// sub-modules are copies of the bundle tests' sub-module, with the recording
// tracker beside it.
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"
#include "tests/support/WindowFixtures.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

const wchar_t kDashboardTexts[] = L"[dashboard_probe]\r\n"
                                  L"IDS_DASHBOARD=Dashboard\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_SCAN=Scanning\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_SOLVE=Solving\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_PROBLEMS=%d problems found\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_PROBLEMS_ONE=\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_CANCEL=Cancelled\r\n"
                                  L"IDS_DASHBOARD_HEADLINE_OK=All clear\r\n"
                                  L"IDS_DASHBOARD_MSG_AUTOSCAN=%s checks at every start.\r\n"
                                  L"IDS_DASHBOARD_MSG_BTN1=Keep\r\n"
                                  L"IDS_DASHBOARD_MSG_BTN2=Switch off\r\n";

class DashboardInstallation
{
  public:
    DashboardInstallation() : m_install(L"Norviclean")
    {
        InstallFixture& fixture = m_install.Fixture();
        fixture.CopyFromProgramFolder(L"dashboard_probe.exe", L"dashboard_probe.exe");
        fixture.CopyFromProgramFolder(L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        fixture.CopyFromProgramFolder(L"products\\Norvisafe\\Norvisafe.dll", L"products\\Norvisafe\\Norvisafe.dll");
        m_install.AddSubModule(L"Junksweep", L"Level=30\r\nText=3\r\nSteps=20\r\nStepMs=100\r\n");
        m_install.AddSubModule(L"Regscrub", L"Level=0\r\n");
        m_install.AddSubModule(L"Webscrub", L"Level=0\r\nSteps=40\r\nStepMs=50\r\n");
        m_install.AddSubModule(L"Drivefresh", L"Level=0\r\nSteps=40\r\nStepMs=50\r\n");
        m_install.WriteTexts(std::wstring(kDefaultTexts) + kDashboardTexts);
    }

    std::vector<std::string> Run(const std::vector<std::wstring>& arguments)
    {
        return TestSupport::AnswerLines(m_install.Fixture().Run(L"dashboard_probe.exe", arguments));
    }

    // The labels of the dashboard's click events the tracker got, in order.
    std::vector<std::string> ClickLabels()
    {
        return TestSupport::TrackerLabels(m_install.Fixture(), "CLICKS|DASHBOARD");
    }

    BundleInstallation& Install() { return m_install; }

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

TEST(DashboardWindow, TilesAndBandFollowACheckAndCancelsAskOnce)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    DashboardInstallation install;
    const std::vector<std::string> lines = install.Run({L"run"});
    const std::string all = Joined(lines);
    SCOPED_TRACE(all);
    EXPECT_EQ(all.find("TIMEOUT"), std::string::npos);

    // 900 x 640 with two products: C = 287, h = 139, T = 435; tiles at 86, H - 306 high.
    EXPECT_EQ(Find(lines, "row height="), "row height=640 page=0,0,900x640");
    EXPECT_EQ(Find(lines, "grid "), "grid band=0,0,900x73 tile0=10,86,435x334 tile1=455,86,435x334 "
                                    "temperature=10,430,139x200 cpu=158,430,139x200 speed=307,430,287x200 "
                                    "news=604,430,287x200");

    // Never checked: the band shows only the title, the main button checks.
    EXPECT_EQ(Find(lines, "idle band "), "idle band yellow label=0 symbol=0 loading=0 count=-1 text=Scanning");
    EXPECT_EQ(Find(lines, "idle tile "),
              "idle tile badge=0 bar=0 fill=Y pos=0 cancel=0 scan=0 loading=0 open-checks=1 main=SCAN");
    EXPECT_EQ(Find(lines, "working tile ").rfind("working tile badge=0 bar=1 fill=Y pos=", 0), 0u);
    EXPECT_NE(Find(lines, "working tile ").find(" cancel=1 scan=0 loading=1 open-checks=0 main=CLEAN"),
              std::string::npos);
    EXPECT_EQ(Find(lines, "working band "), "working band yellow label=1 symbol=0 loading=1 count=-1 text=Scanning");
    EXPECT_EQ(Find(lines, "selected tab="), "selected tab=1 of product 1");

    // Problems: the red bar, the badge, and the band sums the products' counts.
    EXPECT_EQ(Find(lines, "checked tile ").rfind("checked tile badge=1 bar=1 fill=R pos=", 0), 0u);
    EXPECT_NE(Find(lines, "checked tile ").find(" cancel=0 scan=0 loading=0 open-checks=0 main=CLEAN"),
              std::string::npos);
    const std::string band = Find(lines, "checked band ");
    EXPECT_EQ(band.rfind("checked band red label=1 symbol=1 loading=0 count=", 0), 0u);
    const std::string count =
        band.substr(band.find("count=") + 6, band.find(' ', band.find("count=")) - band.find("count=") - 6);
    EXPECT_GE(std::stoi(count), 1);
    EXPECT_NE(band.find("text=" + count + " problems found"), std::string::npos);
    // Only this product found problems: its badge carries the whole count, drawn inside the badge.
    EXPECT_EQ(Find(lines, "checked badge "), "checked badge text=" + count + " inside=1");

    // The question comes with the first cancel only; after "Switch off" not even a new run asks.
    EXPECT_EQ(Find(lines, "cancel 0 "), "cancel 0 cancel shown=0 questions=1");
    EXPECT_EQ(Find(lines, "cancel 1 "), "cancel 1 cancel shown=0 questions=1");
    EXPECT_EQ(Find(lines, "cancel 2 "), "cancel 2 cancel shown=0 questions=1");
    EXPECT_EQ(Find(lines, "cancelled 0 ")
                  .rfind("cancelled 0 state=3 badge=1 bar=1 fill=Y pos=0 cancel=0 scan=1 loading=0 open-checks=0", 0),
              0u);
    EXPECT_EQ(Find(lines, "after cancels band ").rfind("after cancels band red label=1 symbol=1", 0), 0u);

    std::vector<BYTE> value;
    EXPECT_EQ(install.Install().ReadValue(L"AUTOCHECK_ACTIVE", value), static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(value, std::vector<BYTE>{0});

    const std::vector<std::string> expected{
        "BTN_SHOWPRODUCT_NORVICLEAN", "BTN_SHOWPRODUCT_NORVISAFE", "BTN_CANCEL_NORVISAFE", "BTN_SCAN_NORVISAFE",
        "BTN_CANCEL_NORVISAFE",       "BTN_SCAN_NORVISAFE",        "BTN_CANCEL_NORVISAFE"};
    EXPECT_EQ(install.ClickLabels(), expected);
}

TEST(DashboardWindow, EveryAtlasPartTheBandTilesMenuAndRowsDrawHoldsAWholePicture)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    DashboardInstallation install;
    TestSupport::CopySkin(install.Install().Fixture());
    const std::vector<std::string> lines = install.Run({L"art"});
    const std::string all = Joined(lines);
    // The level bars, the loading ring's frames, the small buttons' states, the band's symbols and
    // loading frames, each product's logo and icon, each tab's menu icon and each sub-module's icon.
    for (const char* expected :
         {"art bars empty=ok yellow=ok red=ok green=ok", "art strips loading=ok cancel=ok scan=ok",
          "art band state=ok loading=ok", "art Norviclean logo=ok icon=ok", "art Norvisafe logo=ok icon=ok",
          "art Dashboard menu=ok", "art Norviclean menu=ok modules=ok", "art Norvisafe menu=ok modules=ok"})
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), expected) != lines.end()) << expected << " in\n" << all;
}

TEST(DashboardWindow, ADashboardRemovedWhileItsProductsWorkEndsCleanly)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    DashboardInstallation install;
    const std::vector<std::string> lines = install.Run({L"teardown"});
    ASSERT_EQ(lines.size(), 1u) << Joined(lines);
    EXPECT_EQ(lines[0], "teardown loops=3");
}
} // namespace
