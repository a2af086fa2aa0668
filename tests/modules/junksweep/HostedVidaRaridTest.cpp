// The junk cleaner's free-space task under the real vidararid host: the test
// copy of the module (JunkWatch) reports the nearly full drive C:, the entry
// reaches the cockpit with its button, a press runs the task's solve (a
// report-only resolve: nothing is deleted), and the task stops before the
// module goes.
#include "tests/modules/junksweep/JunkTree.h"
#include "tests/modules/outside/vidazuzevudiruv/HostFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include "modules/junksweep/module/FullDrive.h"
#include "modules/junksweep/module/JunksweepCheckModule.h"
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include <gtest/gtest.h>

using namespace JunkTest;

namespace
{
constexpr wchar_t kTask[] = L"TrashFileCleanerVidaRarid";
} // namespace

TEST(JunkVidaRaridTest, TheHostShowsTheNearlyFullDriveAndAPressRunsTheReportOnlySolve)
{
    JunkTree tree;
    SettingsKeyGuard settings;
    const std::wstring big = AddSparse(tree, L"Big\\a.bin", junksweep::FullDriveRule::kJunkLimitBytes + 1);
    settings.Write(junksweep::CJunksweepCheckModule::kActiveValue, L"##big##");
    const ScopedEnvironmentVariable key(L"ALTIVO_JUNKWATCH_KEY", settings.RegKey());
    const ScopedEnvironmentVariable data(L"ALTIVO_JUNKWATCH_DATA", FixtureDataFile(L"vidararid"));
    HostFixture fixture(L"JunkWatch");
    RecordingCockpit cockpit;
    TestSupport::TraceLogWatch trace;
    {
        vidazuzevudiruv::VidaRaridHost host(fixture.Seams());
        host.SetCockpit(&cockpit);
        host.Start(fixture.InstallFolder());
        ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.MessagesOf(kTask).size() == 1; }))
            << trace.NewText().c_str();
        const RecordedMessage open = cockpit.MessagesOf(kTask).front();
        EXPECT_NE(open.text.find(L" 4 C:\\ 500.0 MB"), std::wstring::npos) << open.text.c_str();
        ASSERT_EQ(open.buttons.size(), 1u);
        EXPECT_EQ(open.buttons[0].second, vidazuzevudiruv::kActionSolve);

        ASSERT_TRUE(cockpit.Press(open.header, open.buttons[0].second));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.MessagesOf(kTask).size() == 2; }))
            << trace.NewText().c_str();
        EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID entry TrashFileCleanerVidaRarid: Full_C:\\ state 1"));
        EXPECT_TRUE(FileExists(big));
    }
    EXPECT_LT(trace.NewText().find(L"VIDARARID stop TrashFileCleanerVidaRarid"),
              trace.NewText().find(L"VIDARARID unload JunkWatch"));
    EXPECT_NE(trace.NewText().find(L"VIDARARID unload JunkWatch"), std::wstring::npos);
}
