#include "tests/support/PlantedSearchFolders.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include "foundation/identity/TrackerBinding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The recording tracker (statbeacon.dll) is the tracker of this process only
// while the fixture lasts: the binding loads it from the fixture's folder.
class RecordingTrackerFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_folder = TestSupport::ProgramFolder() + L"fixtures\\tracker\\";
        m_log = m_folder + L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
        DeleteFileW(m_log.c_str());
        SetTrackerLibraryFolder(m_folder.c_str());
    }
    void TearDown() override
    {
        while (!UnbindTracker())
        {
        }
        SetTrackerLibraryFolder(L"");
        DeleteFileW(m_log.c_str());
    }

    // The calls recorded so far, one per line.
    std::string Calls() const
    {
        std::ifstream in(std::filesystem::path(m_log), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool LibraryLoaded() { return GetModuleHandleW(L"statbeacon.dll") != nullptr; }

    std::wstring m_folder;
    std::wstring m_log;
};

TEST_F(RecordingTrackerFixture, BindingConfiguresBothTrackersAndEventsGoToTheRightOne)
{
    ASSERT_TRUE(BindTracker(L"Altivo", 1, L"C:\\Altivo\\Altivo.exe", 1));
    EXPECT_TRUE(TrackEvent(L"CLICKS", L"REPORTDLG", L"OPENREPORT", L"", L"", 0));
    EXPECT_TRUE(TrackKpiEvent(L"PROGRAM", L"STARTED", L"scan:", L"12", L"page", 1));
    SetTrackingEnabled(false);
    EXPECT_TRUE(UnbindTracker());
    EXPECT_FALSE(LibraryLoaded());

    EXPECT_EQ(Calls(), "load\n"
                       "GetTrackerInstance\n"
                       "T Initialize C:\\Altivo\\Altivo.exe\n"
                       "T SetProduct Altivo\n"
                       "T SetSessionContinues 1\n"
                       "T SetNoKeepAlive 1\n"
                       "GetKPITrackerInstance\n"
                       "K Initialize C:\\Altivo\\Altivo.exe\n"
                       "K SetProduct Altivo\n"
                       "K SetSessionContinues 1\n"
                       "K SetNoKeepAlive 1\n"
                       "T TrackEvent CLICKS|REPORTDLG|OPENREPORT|||0\n"
                       "K TrackEvent PROGRAM|STARTED|scan:|12|page|1\n"
                       "T SetEnabled 0\n"
                       "DestroyTrackerInstance\n"
                       "DestroyKPITrackerInstance\n"
                       "unload\n");
}

// Each pass-through is one call on the tracker it names, with its arguments in
// order; before the first bind and after the last unbind none reaches a tracker.
TEST_F(RecordingTrackerFixture, EveryCallReachesItsTrackerOnlyWhileBound)
{
    const auto callAll = [] {
        return std::vector<bool>{IsTrackingEnabled(), TrackStart(), TrackPage(L"Dashboard"),
                                 TrackTransaction(L"Altivo Pro", L"AP-1", 19.95, L"order-7", 2),
                                 TrackKpiEvent(L"SCAN", L"DONE", L"", L"3", L"", 0)};
    };
    EXPECT_EQ(callAll(), std::vector<bool>(5, false));

    ASSERT_TRUE(BindTracker(L"", 0, L"", 0));
    EXPECT_EQ(callAll(), (std::vector<bool>{false, true, true, true, true}));
    SetTrackingEnabled(true);
    EXPECT_TRUE(IsTrackingEnabled());
    EXPECT_TRUE(UnbindTracker());

    EXPECT_EQ(callAll(), std::vector<bool>(5, false));
    EXPECT_EQ(Calls(), "load\nGetTrackerInstance\nGetKPITrackerInstance\n"
                       "T IsEnabled\n"
                       "T TrackStart\n"
                       "T TrackPage Dashboard\n"
                       "T TrackTransaction Altivo Pro|AP-1|19.95|order-7|2\n"
                       "K TrackEvent SCAN|DONE||3||0\n"
                       "T SetEnabled 1\n"
                       "T IsEnabled\n"
                       "DestroyTrackerInstance\nDestroyKPITrackerInstance\nunload\n");
}

TEST_F(RecordingTrackerFixture, EmptyTextsAndClearFlagsConfigureNothing)
{
    // Only the low byte of a flag counts.
    ASSERT_TRUE(BindTracker(L"", 0x100, L"", 0));
    EXPECT_TRUE(UnbindTracker());
    EXPECT_EQ(Calls(), "load\nGetTrackerInstance\nGetKPITrackerInstance\n"
                       "DestroyTrackerInstance\nDestroyKPITrackerInstance\nunload\n");
}

TEST_F(RecordingTrackerFixture, TheLibraryStaysUntilTheLastUnbindAndIsBoundAnewAfterIt)
{
    ASSERT_TRUE(BindTracker(L"", 0, L"", 0));
    ASSERT_TRUE(BindTracker(L"Second", 0, L"", 0)); // a second use configures nothing
    EXPECT_FALSE(UnbindTracker());
    EXPECT_TRUE(LibraryLoaded());
    EXPECT_TRUE(TrackEvent(L"A", L"B", L"", L"", L"", 0));
    EXPECT_TRUE(UnbindTracker());
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_FALSE(TrackEvent(L"A", L"C", L"", L"", L"", 0));

    ASSERT_TRUE(BindTracker(L"Again", 0, L"", 0));
    EXPECT_TRUE(UnbindTracker());
    EXPECT_EQ(Calls(), "load\nGetTrackerInstance\nGetKPITrackerInstance\n"
                       "T TrackEvent A|B||||0\n"
                       "DestroyTrackerInstance\nDestroyKPITrackerInstance\nunload\n"
                       "load\nGetTrackerInstance\nT SetProduct Again\nGetKPITrackerInstance\nK SetProduct Again\n"
                       "DestroyTrackerInstance\nDestroyKPITrackerInstance\nunload\n");
}

TEST_F(RecordingTrackerFixture, WithoutTheLibraryTrackingIsOffAndAnExtraUnbindDoesNotBlockTheNextBind)
{
    EXPECT_FALSE(TrackEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0));
    TestSupport::SandboxFolder empty;
    SetTrackerLibraryFolder(empty.Path().c_str());
    EXPECT_FALSE(BindTracker(L"Altivo", 0, L"", 0));
    EXPECT_FALSE(TrackEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0));
    EXPECT_FALSE(TrackKpiEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0));
    EXPECT_TRUE(UnbindTracker());
    EXPECT_TRUE(UnbindTracker()); // one too many

    SetTrackerLibraryFolder(m_folder.c_str());
    EXPECT_TRUE(BindTracker(L"", 0, L"", 0));
    EXPECT_TRUE(UnbindTracker());
    EXPECT_EQ(Calls(), "load\nGetTrackerInstance\nGetKPITrackerInstance\n"
                       "DestroyTrackerInstance\nDestroyKPITrackerInstance\nunload\n");
}
// A library lacking one of the four entry points binds no tracker at all and is
// freed again, the missing one named in the trace log.
TEST_F(RecordingTrackerFixture, ALibraryLackingAnEntryPointIsFreed)
{
    const TestSupport::SandboxFolder folder;
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + L"fixtures\\partial\\partial_exports.dll").c_str(),
                          folder.Path(L"statbeacon.dll").c_str(), FALSE));
    SetTrackerLibraryFolder(folder.Path().c_str());
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(BindTracker(L"Altivo", 0, L"", 0));
    EXPECT_FALSE(LibraryLoaded());
    EXPECT_TRUE(log.Contains(L"usage tracker statbeacon.dll refused: no export DestroyKPITrackerInstance"))
        << log.NewText().c_str();
    EXPECT_FALSE(TrackEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0));
    EXPECT_TRUE(UnbindTracker());
}

// The tracker is not shipped yet, so nothing of its name is beside the
// program: a copy planted in a PATH folder or in the current folder must not
// stand in for it. The recording tracker writes its "load" line beside itself
// the moment it is loaded, so a missing line proves it never ran.
TEST(TrackerBinding, APlantedTrackerOnThePathOrInTheCurrentFolderIsNeverLoaded)
{
    const std::wstring marker = L"tracker-calls-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    const TestSupport::SandboxFolder programFolder; // the host's folder, without a tracker
    bool bound = true;
    bool loaded = true;
    {
        const TestSupport::PlantedSearchFolders planted(
            TestSupport::ProgramFolder() + L"fixtures\\tracker\\statbeacon.dll", L"statbeacon.dll");
        ASSERT_TRUE(planted.Ready());
        SetTrackerLibraryFolder(programFolder.Path().c_str());
        bound = BindTracker(L"Altivo", 0, L"", 0);
        loaded = GetModuleHandleW(L"statbeacon.dll") != nullptr;
        EXPECT_FALSE(TrackEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0));
        UnbindTracker();
        SetTrackerLibraryFolder(L"");
        EXPECT_EQ(GetFileAttributesW(planted.OnPath().Path(marker).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesW(planted.Current().Path(marker).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_FALSE(bound);
    EXPECT_FALSE(loaded);
}
} // namespace
