// The hive analysis engine on planted hives: its scan log, its figure, its
// settings file, and the lockout shared with other processes.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

#include "tests/modules/hivetidy/HiveFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

using namespace hivetidy;
using namespace HivetidyTest;

namespace
{
// GoogleTest builds a new fixture object for each test, so the content folder with its settings
// file and log starts fresh, while the costlier planted hives are built once for the suite. Tests
// must therefore leave s_hives as it is; one that needs more keys or another hive list makes its
// own.
class HiveEngine : public testing::Test
{
  protected:
    // Drops the last character of the sandbox path, which is expected to be the trailing
    // separator, so that the engine gets the folder in the form a host would pass it.
    [[nodiscard]] std::wstring Content() const
    {
        std::wstring folder = m_content.Path();
        folder.pop_back();
        return folder;
    }
    [[nodiscard]] std::wstring SettingsPath() const { return m_content.Path(L"VorEvurezDll\\VorEvurezDll.cfg"); }

    static PlantedHives* s_hives;
    static void SetUpTestSuite() { s_hives = new PlantedHives; }
    static void TearDownTestSuite()
    {
        delete s_hives;
        s_hives = nullptr;
    }

    const TestSupport::SandboxFolder m_content;
};
PlantedHives* HiveEngine::s_hives = nullptr;

// Refuses progress from its first report after the walk began, as a host that cancels.
class RefusingHost : public IHiveEngineHost
{
  public:
    // Returning true lets the engine go on and false cancels it. Reports that arrive before
    // walking is set are accepted, so the run gets as far as measuring a file. Both members are
    // atomic because the engine's thread and the test's may touch them at the same time.
    bool OnEngineProgress(double) override
    {
        ++reports;
        return !walking;
    }
    std::atomic<int> reports{0};
    std::atomic<bool> walking{false};
};
} // namespace

// The figure is the mean of the two hives that count: HiveA gives 2500 and HiveE 0, so (2500 + 0)
// / 2 = 1250. With no settings file the key count starts at 0, and the scan must leave 7 there.
TEST_F(HiveEngine, ScanLogsEveryHiveAndTheMeanOfTheCountedOnes)
{
    HiveAnalysisEngine engine;
    ASSERT_TRUE(engine.Init(s_hives->Options(Content())));
    EXPECT_EQ(engine.settings.lastKeyCount, 0);
    engine.mode = kModeScan;
    EXPECT_EQ(engine.Run(), kPlantedFigure);
    EXPECT_TRUE(engine.ScanCompleted());
    EXPECT_EQ(engine.settings.lastKeyCount, kPlantedKeyCount) << "counted first, then taken from the scan";

    const std::string log = ReadBytes(engine.LogFile());
    // The log holds the user's SID and the sandbox's own path, which differ between machines and
    // runs. Both are replaced by a fixed mark before the comparison; times need no such step
    // because the planted options fix the clock and the tick count.
    const std::string scan = ReplaceAll(LogFrom(log, "Start: VorEvurezThread"), s_hives->LoggedSandbox(), "<SANDBOX>");
    EXPECT_TRUE(MatchesGolden(L"hivetidy\\scan.log", scan));
    engine.DeInit();
}

TEST_F(HiveEngine, SettingsAreReadAtInitAndWrittenBackAtDeInit)
{
    // WritePrivateProfileStringW creates a missing file but not a missing folder, so the folder
    // has to exist before the first setting is written.
    CreateDirectoryW(m_content.Path(L"VorEvurezDll").c_str(), nullptr);
    WritePrivateProfileStringW(L"Measurement", L"LastKeyCount", L"4242", SettingsPath().c_str());
    // The same number as the bootSignature of the planted options returns, so Init takes this for
    // the same boot and keeps RebootPrepared.
    WritePrivateProfileStringW(L"Measurement", L"LastBootTimeSignature", L"27000000", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Measurement", L"SlowScanTime", L"900", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Session", L"RebootPrepared", L"1", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Session", L"LastSessionID", L"2026-12-15 17-45-00", SettingsPath().c_str());
    {
        HiveAnalysisEngine engine;
        ASSERT_TRUE(engine.Init(s_hives->Options(Content())));
        EXPECT_EQ(engine.settings.lastKeyCount, 4242);
        EXPECT_EQ(engine.settings.slowScanTime, 900);
        EXPECT_EQ(engine.settings.rebootPrepared, 1) << "the same boot keeps a prepared compaction";
        engine.settings.slowScanTime = 1200;
        engine.settings.fastScanTime = 300;
        engine.settings.lastSolveTime = 7100;
        engine.settings.lastFragmentation = 2534;
        engine.settings.lastMeasured = 451234;
        engine.checksRun = 1;
        engine.resolutionsRun = 1;
        // DeInit is what writes the changed fields back, so the file is compared after it.
        engine.DeInit();
        // The session that armed the compaction stays, whatever this load's own is.
        EXPECT_TRUE(MatchesGolden(L"hivetidy\\settings.cfg", ReadBytes(SettingsPath())));
    }
}

TEST_F(HiveEngine, ANewBootForgetsThePreparedCompactionAndTheHoursFigure)
{
    CreateDirectoryW(m_content.Path(L"VorEvurezDll").c_str(), nullptr);
    // Differs from the 27000000 that the planted options report, so Init sees a new boot and sets
    // the three values below back to 0.
    WritePrivateProfileStringW(L"Measurement", L"LastBootTimeSignature", L"26000000", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Measurement", L"LastFragmentation", L"2534", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Measurement", L"LastMeasured", L"451234", SettingsPath().c_str());
    WritePrivateProfileStringW(L"Session", L"RebootPrepared", L"3", SettingsPath().c_str());
    HiveAnalysisEngine engine;
    ASSERT_TRUE(engine.Init(s_hives->Options(Content())));
    EXPECT_EQ(engine.settings.rebootPrepared, 0);
    EXPECT_EQ(engine.settings.lastFragmentation, 0);
    EXPECT_EQ(engine.settings.lastMeasured, 0);
    // Read before DeInit, which shows that Init itself wrote the reset. The default of -1 tells a
    // missing entry from a stored 0.
    EXPECT_EQ(GetPrivateProfileIntW(L"Session", L"RebootPrepared", -1, SettingsPath().c_str()), 0) << "written at once";
    engine.DeInit();
}

TEST_F(HiveEngine, NoUserContentFolderMeansNoEngineAndNothingWritten)
{
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    // The word NULL in either case, a relative path and an absolute folder that does not exist are
    // each refused. Run on an engine whose Init failed must return 0 instead of starting a scan.
    for (const wchar_t* content : {L"NULL", L"null", L"relative\\content", L"C:\\no\\such\\folder"})
    {
        EngineOptions options = s_hives->Options(Content());
        options.userContentPath = content;
        HiveAnalysisEngine engine;
        EXPECT_FALSE(engine.Init(options)) << testing::PrintToString(std::wstring(content));
        EXPECT_EQ(engine.Run(), 0);
    }
    // A refused path must not be created either: neither the relative one below the current
    // directory nor the first folder of the absolute one.
    EXPECT_EQ(GetFileAttributesW((std::wstring(current) + L"\\relative").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(L"C:\\no"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HiveEngine, ALockoutHeldElsewhereMakesTheRunReturnNothing)
{
    EngineOptions options = s_hives->Options(Content());
    // Two tries keep the test short, since the lockout stays held for the whole run.
    options.runLockoutTries = 2;
    HiveAnalysisEngine engine;
    ASSERT_TRUE(engine.Init(options));

    {
        // Lives in the inner scope so that the mutex is held before Run starts and given back
        // before the log is read and the engine closed.
        const HeldLockout other(options.lockoutName);
        engine.mode = kModeScan;
        EXPECT_EQ(engine.Run(), 0);
        EXPECT_FALSE(engine.ScanCompleted());
    }
    EXPECT_NE(ReadBytes(engine.LogFile()).find("lockout held by another process"), std::string::npos);
    engine.DeInit();
}

TEST_F(HiveEngine, AHostThatCancelsEndsTheRunWithNothingAndTheThreadJoined)
{
    // Hives of its own, because AddKeys would change the key count that the tests sharing s_hives
    // rely on.
    const PlantedHives hives;
    hives.AddKeys(1500);
    EngineOptions options = hives.Options(Content());
    HiveAnalysisEngine engine;
    RefusingHost host;
    // The first hive's file is measured only once the host has refused: the walk has begun, however
    // late a busy machine runs its thread, and it meets the cancel.
    options.fileSize = [planted = options.fileSize, &engine, &host](HANDLE file, LARGE_INTEGER* size) {
        // Set before the wait: the host refuses from here on, and its refusal is what makes
        // IsAborted true. The wait's result is dropped because the checks after Run decide the
        // outcome.
        host.walking = true;
        (void)TestSupport::WaitFor([&] { return engine.IsAborted(); });
        return planted(file, size);
    };
    // Init reads the settings, so the key count is set after it, whereas the file size seam must
    // be in the options before it.
    ASSERT_TRUE(engine.Init(options));
    // A known total makes the scan report progress from its first poll on.
    engine.settings.lastKeyCount = 1507;
    engine.SetHost(&host);
    engine.mode = kModeScan;
    EXPECT_EQ(engine.Run(), 0);
    EXPECT_GE(host.reports.load(), 1);
    EXPECT_TRUE(engine.IsAborted());
    EXPECT_FALSE(engine.ScanCompleted());
    EXPECT_NE(ReadBytes(engine.LogFile()).find("ABORTED: VorEvurezThread"), std::string::npos);
    engine.DeInit();
}

TEST_F(HiveEngine, DriveLinkFilesAreMeasuredAndFilesThatDoNotOpenGiveNoFigure)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> list; // hive, file
        int figure;
        bool measured;
    };
    const std::wstring a = s_hives->HiveFile(L"HIVEA");
    const std::wstring e = s_hives->HiveFile(L"HIVEE");
    // The first case names the same two files in another form, so the figure stays 1250. In the
    // second each entry fails in its own way: a missing file behind a drive link, a volume GUID
    // path without a drive letter, an empty path, and a missing file behind a device path.
    const Case cases[] = {
        {"the drive link form, as Windows also writes it",
         {{L"HiveE", L"\\??\\" + e}, {L"HiveA", L"\\??\\" + a}},
         kPlantedFigure,
         true},
        {"no file that opens",
         {{L"HiveE", L"\\??\\" + e + L".gone"},
          {L"HiveC", L"\\??\\Volume{6D2E1B47-9C1A-4C39-8A8E-3B1F2C4D5E6F}\\config\\HIVEC"},
          {L"HiveB", L""},
          {L"HiveA", DevicePathOf(a + L".gone")}},
         0,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new sandbox for each case, so that entries of the first list cannot add to the second.
        const TestSupport::RegistrySandbox list;
        // The names still point at the shared planted keys; just the list that pairs them with
        // files is replaced.
        for (const auto& [hive, file] : c.list)
            ASSERT_TRUE(list.SetString(L"hivelist", s_hives->HiveName(hive).c_str(), file));
        EngineOptions options = s_hives->Options(Content());
        options.hiveListKey = list.Below(L"hivelist");
        HiveAnalysisEngine engine;
        ASSERT_TRUE(engine.Init(options));
        engine.mode = kModeScan;
        EXPECT_EQ(engine.Run(), c.figure);
        EXPECT_EQ(engine.ScanCompleted(), c.measured) << "a scan that measured nothing is never kept";
        const std::string scan = LogFrom(ReadBytes(engine.LogFile()), "Start: VorEvurezThread");
        // Compares two truth values: the message must be there when nothing was measured and
        // absent when something was.
        EXPECT_EQ(scan.find("no hive file measured") != std::string::npos, !c.measured) << scan;
        engine.DeInit();
    }
}
