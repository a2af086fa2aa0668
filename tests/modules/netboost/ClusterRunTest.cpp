// Runs on a cluster's own threads: one end report per run started, a refused
// start that leaves the running run its caller, a caller removed before its
// run reports (a page row that goes), a browser that stays open, and
// the optimizer's own optimise racing a cluster's run, a run ended while
// a setting of it takes longer than any fixed wait, and one ended while its
// question waits for the user.
#include "modules/netboost/engine/InternetOptimizer.h"

#include "platform/Handles.h"
#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <source_location>
#include <thread>

using namespace netboost;
using NetboostTest::PlantedSettings;

namespace
{
class Caller : public ISettingClusterAsyncCaller
{
  public:
    void OnProgress(double) override {}
    void OnOptimizeDone(bool) override { ++optimized; }
    void OnResetDone() override { ++reset; }
    std::atomic<int> optimized{0};
    std::atomic<int> reset{0};
};

OptimizerFiles FilesOf(const PlantedSettings& planted)
{
    OptimizerFiles files;
    files.settingsFile = planted.SettingsPath().c_str();
    files.storeFile = planted.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
    files.windowsBit = 8;
    return files;
}

// A run checks everything at its end, each command a program a busy machine is slow to start.
bool WaitUntil(const std::function<bool()>& done, const std::source_location& where = std::source_location::current())
{
    return TestSupport::WaitFor(done, TestSupport::kHangGuard, TestSupport::kPollInterval, where);
}

bool LockIsFree(std::recursive_mutex& lock)
{
    const std::unique_lock<std::recursive_mutex> tried(lock, std::try_to_lock);
    return tried.owns_lock();
}
} // namespace

TEST(NetboostClusterRuns, OneEndReportPerRunAndARefusedStartKeepsTheFirstCaller)
{
    PlantedSettings planted;
    CInternetOptimizer optimizer(FilesOf(planted));
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 9);
    CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
    Caller first, second;
    std::unique_lock<std::recursive_mutex> hold(optimizer.Lock()); // the run waits for it
    ASSERT_TRUE(cluster.StartOptimize(&first));
    EXPECT_FALSE(cluster.StartOptimize(&second)) << "one run at a time";
    hold.unlock();
    ASSERT_TRUE(WaitUntil([&] { return first.optimized == 1; }));
    Sleep(100);
    EXPECT_EQ(first.optimized, 1);
    EXPECT_EQ(second.optimized, 0) << "the refused caller hears nothing";
    EXPECT_EQ(optimizer.GetWrongSettingsCount(), 1) << "the run ends with a check of everything";

    ASSERT_TRUE(cluster.StartReset(&second));
    ASSERT_TRUE(WaitUntil([&] { return second.reset == 1; }));
    EXPECT_EQ(cluster.GetState(), CSettingCluster::kNotOptimal);
}

TEST(NetboostClusterRuns, ARemovedCallerHearsNothingOfTheRunItStarted)
{
    PlantedSettings planted;
    CInternetOptimizer optimizer(FilesOf(planted));
    (void)optimizer.CheckSettings(nullptr);
    CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
    Caller gone, next;
    {
        const std::lock_guard<std::recursive_mutex> hold(optimizer.Lock()); // the run waits for it
        ASSERT_TRUE(cluster.StartOptimize(&gone));
        cluster.RemoveCaller(&gone); // as a row that goes while its run waits
    }
    cluster.EndRuns();
    EXPECT_EQ(gone.optimized, 0);
    ASSERT_TRUE(cluster.StartOptimize(&next)) << "the run ended all the same";
    ASSERT_TRUE(WaitUntil([&] { return next.optimized == 1; }));
    EXPECT_EQ(gone.optimized, 0);
}

TEST(NetboostClusterRuns, ABrowserThatStaysOpenEndsTheRunOnceAndChangesNothing)
{
    PlantedSettings planted;
    const NetboostTest::RegistryDump start = NetboostTest::DumpValues(planted.user);
    SettingDefinitions definitions = planted.Read();
    ClusterDefinition definition = std::move(definitions.groups[0].clusters[0]);
    definition.processName = L"stays_open.exe";
    CSettingCluster cluster(std::move(definition));
    SetBrowserCloser([](const KvString&) { return false; });
    Caller caller;
    cluster.Check(nullptr);
    ASSERT_TRUE(cluster.StartOptimize(&caller));
    ASSERT_TRUE(WaitUntil([&] { return caller.optimized == 1; }));
    Sleep(100);
    SetBrowserCloser(nullptr);
    EXPECT_EQ(caller.optimized, 1);
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start);
}

TEST(NetboostClusterRuns, OptimiseAllRacingAClusterRunEndsConsistent)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        PlantedSettings planted;
        const NetboostTest::RegistryDump start = NetboostTest::DumpValues(planted.user);
        {
            CInternetOptimizer optimizer(FilesOf(planted));
            optimizer.CheckSettings(nullptr);
            CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
            Caller caller;
            ASSERT_TRUE(cluster.StartOptimize(&caller));
            optimizer.OptimizeAll();
            ASSERT_TRUE(WaitUntil([&] { return caller.optimized == 1; }));
            EXPECT_EQ(optimizer.CheckSettings(nullptr), 1);
        }
        // What the store holds puts everything back from a fresh load.
        CInternetOptimizer fresh(FilesOf(planted));
        EXPECT_EQ(fresh.CheckSettings(nullptr), 1);
        fresh.ResetOptimized();
        EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start);
    }
}

TEST(NetboostClusterRuns, EndingARunWaitsForTheSettingInHandAndStopsBeforeTheNext)
{
    PlantedSettings planted;
    const std::wstring record = planted.folder.Path(L"next checked.txt");
    const std::string probe = "\"" + Utf8(TestSupport::ProgramFolder()) + "proc_probe.exe\"";
    // The first setting's check runs longer than the five seconds a stop once waited before it cut the run off.
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<netboost><group id=\"group_network\"><cluster id=\"slow\">"
        "<setting type=\"run\" id=\"cmd_slow\"><optimizedValue>x</optimizedValue><commandlineToCheck>" +
        probe +
        " sleep 8000</commandlineToCheck></setting>"
        "<setting type=\"run\" id=\"cmd_next\"><optimizedValue>x</optimizedValue><commandlineToCheck>" +
        probe + " record \"" + Utf8(record) + "\"</commandlineToCheck></setting></cluster></group></netboost>\n";
    OptimizerFiles files = FilesOf(planted);
    files.settingsFile = planted.folder.Create(L"slow.dat", settings).c_str();
    CInternetOptimizer optimizer(files);
    ASSERT_EQ(optimizer.GetGroups().size(), 1u);
    CSettingCluster& cluster = *optimizer.GetGroups()[0].clusters[0];
    Caller caller;
    ASSERT_TRUE(cluster.StartOptimize(&caller));
    ASSERT_TRUE(WaitUntil([&] { return !LockIsFree(optimizer.Lock()); })) << "the run holds the optimizer's lock";
    cluster.EndRuns();
    EXPECT_TRUE(LockIsFree(optimizer.Lock())) << "the run let go of the lock";
    EXPECT_EQ(caller.optimized, 1) << "the run ended by itself and told its caller";
    EXPECT_EQ(GetFileAttributesW(record.c_str()), INVALID_FILE_ATTRIBUTES) << "no setting after the one in hand";
}

// A cluster that goes while its run asks the user to close the browser does not wait for an answer:
// the question is closed, which answers it with Cancel, and the run ends without a change.
TEST(NetboostClusterRuns, EndingARunClosesTheQuestionItWaitsIn)
{
    PlantedSettings planted;
    const NetboostTest::RegistryDump start = NetboostTest::DumpValues(planted.user);
    SettingDefinitions definitions = planted.Read();
    ClusterDefinition definition = std::move(definitions.groups[0].clusters[0]);
    definition.processName = L"asks_first.exe";
    CSettingCluster cluster(std::move(definition));
    const UniqueHandle asked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<DWORD> askingThread{0};
    std::atomic<int> answer{0};
    SetBrowserCloser([&](const KvString&) {
        askingThread = GetCurrentThreadId();
        SetEvent(asked.Get());
        answer = MessageBoxW(nullptr, L"Close the browser?", L"Netboost", MB_OKCANCEL);
        return answer == IDOK;
    });
    Caller caller;
    cluster.Check(nullptr);
    ASSERT_TRUE(cluster.StartOptimize(&caller));
    ASSERT_EQ(WaitForSingleObject(asked.Get(), static_cast<DWORD>(TestSupport::kHangGuard.count())), WAIT_OBJECT_0);

    std::atomic<bool> ended{false};
    std::thread ending([&] {
        cluster.EndRuns();
        ended = true;
    });
    const bool endedByItself = WaitUntil([&] { return ended.load(); });
    if (!endedByItself)
        EnumThreadWindows(
            askingThread,
            [](HWND window, LPARAM) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    ending.join();
    SetBrowserCloser(nullptr);
    EXPECT_TRUE(endedByItself) << "the end waited for the user";
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(caller.optimized, 1) << "the run told its caller it ended";
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start);
}
