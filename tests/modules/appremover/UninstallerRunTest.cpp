// The uninstaller engine with real processes: programs planted in sandbox
// Uninstall keys whose uninstallers are copies of the installer probe. The
// probe relaunches itself from the temporary folder and removes its program's
// folder, leaving the key and a data folder behind, as real uninstallers do.
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/Uninstaller.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/system/ProcessSearch.h"
#include "platform/Handles.h"
#include "tests/modules/appremover/ProbePrograms.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

using namespace appremover;
using ScanTest::Place;
using software::UninstallEntry;

namespace
{
// Records what the engine reports, as the dialog would before it posts.
class RecordingHost : public IUninstallerBatchHost, public IUninstallerManualHost
{
  public:
    // The batch runs while the test thread polls the getters below, so both the reports and the
    // reads take the lock.
    void OnUninstallStart(const UninstallEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_started.push_back(entry.DisplayName);
    }
    // Keeps a copy of the whole entry as it stands at the end, because the tests judge its cleared
    // or still filled key and folders later.
    void OnUninstallEnd(const UninstallEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_ended.push_back(entry);
    }
    std::vector<std::wstring> Started() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_started;
    }
    // Returns a copy, so a caller can loop over it without holding the lock. Two calls may differ
    // while a run is still going on.
    std::vector<UninstallEntry> Ended() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ended;
    }

  private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_lock;
    std::vector<std::wstring> m_started;
    std::vector<UninstallEntry> m_ended;
};

using UninstallerRunTest = UninstallTest::UninstallPrograms;
using UninstallTest::Exists;
} // namespace

TEST_F(UninstallerRunTest, BatchRunsTheQuietOnesInOrderThenTheManualOne)
{
    // The last argument says whether the program gets a quiet uninstaller. Delta has none and sits
    // between quiet ones, so the batch has to skip it without losing the order of the rest.
    Program(Place::Machine64, L"Alpha", true);
    Program(Place::Machine64, L"Delta", false);
    Program(Place::Machine64, L"Beta", true);
    Program(Place::User, L"Gamma", true);
    MakeProducts();
    CUninstaller engine(products.get(), NotElevated());
    for (const wchar_t* name : {L"Alpha", L"Delta", L"Beta", L"Gamma"})
        ASSERT_TRUE(engine.Enqueue(Entry(name)));
    // The queue holds a program once per product key, so a second Alpha is refused and the counts
    // below stay at three quiet and one manual.
    EXPECT_FALSE(engine.Enqueue(Entry(L"Alpha")));
    ASSERT_TRUE(engine.PrepareRun());
    EXPECT_FALSE(engine.IsSingleMode());
    EXPECT_EQ(engine.CountQuiet(), 3);
    EXPECT_EQ(engine.GetNextQuietName(), L"Alpha App");

    // The host is declared after the engine and is destroyed before it, so a test waits for the
    // last report or stops the engine before it returns.
    RecordingHost host;
    engine.StartBatchUninstall(&host);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !engine.IsBatchRunning(); }));
    // Checks the order twice: by display name as the engine reported it, and by the starts the
    // probes recorded themselves.
    EXPECT_EQ(host.Started(), (std::vector<std::wstring>{L"Alpha App", L"Beta App", L"Gamma App"}));
    EXPECT_EQ(RecordedStarts(), (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
    // The batch waited for each relaunched copy: every folder was gone when the database judged.
    for (const UninstallEntry& ended : host.Ended())
    {
        // An empty product key means the program counts as no longer installed. With the install
        // folder gone too, the leftover to list falls through to the user data folder.
        EXPECT_TRUE(ended.ProductKey.empty()) << Utf8(ended.DisplayName);
        EXPECT_TRUE(ended.InstallFolder.empty()) << Utf8(ended.DisplayName);
        EXPECT_TRUE(Exists(ended.UserDataFolder)) << Utf8(ended.DisplayName);
        EXPECT_EQ(LeftoverFolderOf(ended), ended.UserDataFolder);
    }
    // One backup for each uninstaller that ran: three after the batch, a fourth once Delta is
    // done.
    EXPECT_EQ(BackupCount(), 3u);
    EXPECT_EQ(engine.CountManual(), 1);
    EXPECT_EQ(engine.CountQuiet(), 0);
    EXPECT_EQ(engine.GetFirstQueuedName(), L"Delta App");

    // Takes the first program still queued. The batch removed its three, so that is Delta.
    engine.StartSingleUninstall(&host);
    // The host keeps its earlier reports, so the end of Delta is the fourth: three from the batch
    // plus this one.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return host.Ended().size() == 4; }));
    EXPECT_EQ(RecordedStarts().back(), L"Delta");
    // The interactive command: the quiet one has "/quiet" at its end.
    EXPECT_TRUE(host.Ended().back().ProductKey.empty());
    EXPECT_EQ(engine.QueueCount(), 0);
    EXPECT_EQ(BackupCount(), 4u);
}

TEST_F(UninstallerRunTest, OneQueuedProgramRunsItsInteractiveUninstaller)
{
    // Has a quiet uninstaller on purpose: alone in the queue it must still count as manual and run
    // interactively.
    Program(Place::Machine64, L"Solo", true);
    MakeProducts();
    CUninstaller engine(products.get(), NotElevated());
    ASSERT_TRUE(engine.Enqueue(Entry(L"Solo")));
    ASSERT_TRUE(engine.PrepareRun());
    EXPECT_TRUE(engine.IsSingleMode());
    EXPECT_EQ(engine.CountQuiet(), 0);
    EXPECT_EQ(engine.CountManual(), 1);
    RecordingHost host;
    engine.StartSingleUninstall(&host);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return host.Ended().size() == 1; }));
    const std::string bytes = TestSupport::ReadWholeFile(record);
    // The record holds raw wide characters, so the byte count is divided by their size: 20 bytes
    // give 10 characters on Windows.
    const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    EXPECT_EQ(text.find(L"/quiet"), std::wstring::npos);
}

TEST_F(UninstallerRunTest, StopMidBatchLeavesTheRunningUninstallerAndStartsNothingMore)
{
    // Held until the test has looked: its folder still there after the stop shows it was not waited for.
    const UninstallTest::ProbeHold hold(work);
    Program(Place::Machine64, L"Slow", true, hold.Argument());
    Program(Place::Machine64, L"Next", true);
    MakeProducts();
    CUninstaller engine(products.get(), NotElevated());
    ASSERT_TRUE(engine.Enqueue(Entry(L"Slow")));
    ASSERT_TRUE(engine.Enqueue(Entry(L"Next")));
    ASSERT_TRUE(engine.PrepareRun());
    RecordingHost host;
    engine.StartBatchUninstall(&host);
    // Waits for the start, not the end: the held probe is then running and Next is still waiting
    // its turn.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return RecordedStarts().size() == 1; }));
    engine.Stop();
    engine.ClearQueue();
    EXPECT_TRUE(Exists(files.Path(L"Slow"))) << "the stop waited for the running uninstaller";
    EXPECT_FALSE(engine.IsBatchRunning());
    // Not ended: let go, the copy still removes its folder by itself.
    hold.Release();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !Exists(files.Path(L"Slow")); }));
    // Looked at only after Slow's folder has gone, so a batch that went on once its uninstaller
    // ended has had a chance to show itself.
    EXPECT_EQ(RecordedStarts(), std::vector<std::wstring>{L"Slow"});
    EXPECT_TRUE(Exists(files.Path(L"Next")));
}

TEST_F(UninstallerRunTest, AnElevatedStartOfAUsersUninstallerThatCannotDropRightsRunsNothing)
{
    // Under Wine no desktop shell runs, so the start as the desktop user always fails here.
    Program(Place::User, L"Mine", true);
    Program(Place::User, L"Also", true);
    MakeProducts();
    UninstallerSystem elevated;
    // Replaces only the elevation check; the other members of the system keep their defaults.
    elevated.elevated = [] { return true; };
    CUninstaller engine(products.get(), elevated);
    ASSERT_TRUE(engine.Enqueue(Entry(L"Mine")));
    ASSERT_TRUE(engine.Enqueue(Entry(L"Also")));
    ASSERT_TRUE(engine.PrepareRun());
    const TestSupport::TraceLogWatch log;
    RecordingHost host;
    engine.StartBatchUninstall(&host);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !engine.IsBatchRunning(); }));
    EXPECT_TRUE(RecordedStarts().empty());
    // A program that could not be started is still reported as ended, and the batch goes on to the
    // next. Its product key stays filled because it is still installed.
    ASSERT_EQ(host.Ended().size(), 2u);
    EXPECT_FALSE(host.Ended().front().ProductKey.empty());
    EXPECT_TRUE(Exists(files.Path(L"Mine")));
    EXPECT_TRUE(log.OwnLinesContain(L"Mine App not uninstalled: no desktop user to start it as"));
}

TEST_F(UninstallerRunTest, BrowsersOpenedByTheBatchCloseOthersStay)
{
    // The closer picks browsers by file name, so the dummy is copied as chrome.exe. Two folders
    // let the test tell the user's copy from the opened one by path.
    const std::wstring dummy = TestSupport::ProgramFolder() + L"dummy_browser.exe";
    const std::wstring users = work.CreateFolder(L"user") + L"chrome.exe";
    const std::wstring opened = work.CreateFolder(L"opened") + L"chrome.exe";
    ASSERT_TRUE(CopyFileW(dummy.c_str(), users.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(dummy.c_str(), opened.c_str(), FALSE));
    const auto start = [](const std::wstring& program) {
        // A string of its own, since the start takes a writable command line. The quotes keep a
        // path with spaces in one piece.
        std::wstring command = L"\"" + program + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &started));
        CloseHandle(started.hThread);
        return UniqueHandle(started.hProcess);
    };
    // Started before the batch, so it can't descend from any of its uninstallers.
    const UniqueHandle before = start(users);
    const UninstallTest::ProbeHold hold(work);
    // The quotes around the whole browser argument keep it one argument even if the path has
    // spaces.
    Program(Place::Machine64, L"Opener", true, L"\"browser=" + opened + L"\" " + hold.Argument());
    MakeProducts();
    CUninstaller engine(products.get(), NotElevated());
    ASSERT_TRUE(engine.Enqueue(Entry(L"Opener")));
    ASSERT_TRUE(engine.PrepareRun());
    const TestSupport::TraceLogWatch log;
    RecordingHost host;
    engine.StartBatchUninstall(&host);
    // The closer may end the browser before a look at the process list finds
    // it, so its own line says when it did.
    ASSERT_TRUE(
        TestSupport::WaitFor([&] { return log.OwnLinesContain(L"UNIN ### closing a browser an uninstaller opened"); }));
    // Closed while its uninstaller still runs.
    EXPECT_TRUE(engine.IsBatchRunning());
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !FindProcess(L"chrome.exe", opened.c_str(), true).has_value(); }));
    hold.Release();
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !engine.IsBatchRunning(); }));
    // The same path as the browser just closed, but started after the batch: it must stay, so
    // neither name nor path may be enough to close it.
    const UniqueHandle after = start(opened);
    // A timeout means the process is still running. The wait of 1.5 seconds gives a late closer
    // time to act.
    EXPECT_EQ(WaitForSingleObject(after.Get(), 1500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(before.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(after.Get(), 0);
    TerminateProcess(before.Get(), 0);
}

TEST(UninstallerFreedSpace, GrowthShownShrinkKeepsTheLastValue)
{
    std::map<std::wstring, uint64_t> free = {{L"C:\\", 1000}, {L"D:\\", 500}};
    UninstallerSystem system;
    system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\", L"D:\\", L"E:\\"}; };
    // Captures the map by reference, so the values changed below are what the engine reads next.
    // E: is not in the map and reads as 0.
    system.freeBytes = [&](const std::wstring& root) {
        const auto found = free.find(root);
        return found == free.end() ? 0 : found->second; // a drive that cannot be read adds nothing
    };
    CUninstaller engine(nullptr, system);
    // Succeeds with an empty queue and sets the baseline: 1000 + 500 = 1500 bytes free.
    ASSERT_TRUE(engine.PrepareRun());
    EXPECT_EQ(engine.FreedBytes(), 0u);
    free[L"C:\\"] = 1600;
    engine.UpdateFreedSpace();
    // 1600 + 500 = 2100, which is 600 above the baseline.
    EXPECT_EQ(engine.FreedBytes(), 600u);
    free[L"D:\\"] = 100;
    engine.UpdateFreedSpace();
    // 1600 + 100 = 1700 is only 200 above the baseline, less than already shown, so 600 stays.
    EXPECT_EQ(engine.FreedBytes(), 600u);
    free[L"D:\\"] = 800;
    engine.UpdateFreedSpace();
    // 1600 + 800 = 2400, 900 above the baseline: growth counts from the baseline, not from the
    // dip.
    EXPECT_EQ(engine.FreedBytes(), 900u);
    // A new run measures from a new baseline.
    ASSERT_TRUE(engine.PrepareRun());
    EXPECT_EQ(engine.FreedBytes(), 0u);
}
