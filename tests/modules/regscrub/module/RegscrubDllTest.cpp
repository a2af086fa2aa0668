// The registry cleaner module through its DLL's entry points, on planted
// problems in a registry sandbox: the check, the reuse of a saved result, the
// resolve for each restore-point answer with its backups and report, and the
// paths where the engine cannot work.
#include "framework/include/ModuleExports.h"
#include "framework/include/ModuleInterfaces.h"
#include "framework/include/ModuleTypes.h"
#include "modules/common/checkdetails/CheckDetails.h"
#include "tests/modules/regscrub/ScanSandbox.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/system/ProcessSearch.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace regscrub_test;
using TestSupport::ReadWholeFile;

namespace
{
// The order is the order of the categories in the result, so an index here also serves for the
// saved entries and for PlantedCounts.
const std::vector<std::wstring> kCategoryTexts = {L"Invalid uninstall entries", L"Missing shared DLLs",
                                                  L"Unused file types",         L"Unused Explorer file extensions",
                                                  L"Empty installer folders",   L"Orphaned installer components",
                                                  L"Missing COM servers"};

// Takes the n-th level line of the output, counted from 0, so a resolve after a check is read with
// 1. Text that is no number parses as 0.0, which is why tests for level 0 also look at the text or
// the state.
double Level(const std::wstring& output, size_t n = 0)
{
    return std::wcstod(LineField(output, L"level", n).c_str(), nullptr);
}

// A fixture installation: the host, the test copy as modules\Regscrub\Regscrub.dll,
// the shipped texts, the logger, and a user content folder of its own.
class RegscrubDllTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", sandbox.registry.Path().c_str());
        // Each test starts without a restore-point answer. TearDown leaves this variable alone, so
        // a test that depends on an answer sets its own.
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", nullptr);
        install.AddFile(L"regscrub_host.exe", L"regscrub_host.exe");
        install.AddFile(L"testdata\\Regscrub\\Regscrub.dll", L"modules\\Regscrub\\Regscrub.dll");
        install.AddFile(L"RuVizuva.dll", L"RuVizuva.dll");
        install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        install.AddFile(L"fixtures\\regscrub\\Texts.ini", L"language\\Texts.ini");
        WriteUserContent(L"user");
        std::filesystem::create_directories(install.PathOf(L"user"));
    }
    void TearDown() override { SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", nullptr); }

    void WriteUserContent(const std::wstring& folder)
    {
        install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + install.PathOf(folder) + L"\\\r\n");
    }
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return install.Run(L"regscrub_host.exe", commands);
    }
    std::wstring ResultFile() const { return install.PathOf(L"user\\checkdetails\\Regscrub.result"); }
    std::wstring EngineFolder() const { return install.PathOf(L"user\\RegCleanerDll"); }
    // Every engine log, joined: one per module object.
    std::string EngineLog() const
    {
        std::string log;
        std::error_code error;
        // With the error code given, a missing log folder yields an empty text instead of an
        // exception.
        for (const auto& file : std::filesystem::directory_iterator(EngineFolder() + L"\\Log", error))
            log += ReadWholeFile(file.path().wstring());
        return log;
    }
    size_t ScanRuns() const
    {
        const std::string log = EngineLog();
        size_t runs = 0;
        // Counts over all logs in the folder, so within one test the number grows from host run to
        // host run until the folder is removed.
        for (size_t at = log.find("mode: Scan"); at != std::string::npos; at = log.find("mode: Scan", at + 1))
            ++runs;
        return runs;
    }
    CCheckDetails SavedDetails() const
    {
        CCheckDetails details;
        // The load result is not passed on. Callers assert the count of seven entries before they
        // read any of them.
        details.LoadFromFile(ResultFile(), std::time(nullptr));
        return details;
    }
    void SaveDetails(const CCheckDetails& details, int64_t age) const
    {
        std::filesystem::create_directories(install.PathOf(L"user\\checkdetails"));
        // The time is set back by the age in seconds, so a negative age puts the save into the
        // future.
        details.SaveToFile(ResultFile(), std::time(nullptr) - age);
    }

    ScanSandbox sandbox;
    InstallFixture install;
};
} // namespace

TEST_F(RegscrubDllTest, OneObjectPerDllAndTheLastReleaseEndsTheEngine)
{
    const std::wstring settings = EngineFolder() + L"\\RegCleanerDll.cfg";
    const std::wstring output = Host({L"create", L"destroy"});
    EXPECT_EQ(LineField(output, L"refs"), L"2") << output;
    EXPECT_EQ(LineField(output, L"same"), L"1");
    EXPECT_EQ(LineField(output, L"destroyed"), L"1 left");
    // The host ends the last reference: DeInit writes the measurements.
    EXPECT_NE(ReadWholeFile(settings).find("SlowExecuteTime"), std::string::npos) << output;
    const std::string log = EngineLog();
    // First and last occurrence are the same place, so there is no second one.
    EXPECT_EQ(log.find("DeInit"), log.rfind("DeInit")) << "one engine, ended once";
}

TEST_F(RegscrubDllTest, CheckListsTheSevenCategoriesAndSavesThem)
{
    PlantProblemsAndDecoys(sandbox);
    const std::wstring output = Host({L"check"});
    EXPECT_EQ(LineField(output, L"state"), L"1") << output;
    // The level grows with the square root of the problems: 3 times the root of 12 is about 10.39.
    // The tolerance allows for the digits lost in printing.
    EXPECT_NEAR(Level(output), 3.0 * std::sqrt(12.0), 1e-5);
    EXPECT_EQ(LineField(output, L"text"), L"12");
    EXPECT_EQ(LineField(output, L"description"), L"Your registry holds invalid entries.");
    EXPECT_EQ(LineField(output, L"details"), L"12 invalid entries were found.");
    const CCheckDetails saved = SavedDetails();
    ASSERT_EQ(saved.GetCount(-1, false), 7);
    for (int32_t entry = 0; entry < 7; ++entry)
    {
        EXPECT_EQ(saved.GetName(entry, -1, false), kCategoryTexts[entry]);
        EXPECT_EQ(saved.GetAdditional(entry, -1, false), std::to_wstring(PlantedCounts[entry]));
        EXPECT_TRUE(saved.IsActive(entry, -1, false));
    }
    std::wstring name, count, additional, checkBox;
    saved.GetLabels(&name, &count, &additional, &checkBox);
    EXPECT_EQ(name, L"Category");
    EXPECT_EQ(count, L"") << "no count column";
    EXPECT_EQ(additional, L"Problems");
    EXPECT_EQ(checkBox, L"Repair");
    // The user folder was new, so there was no saved result to reuse and the engine had to run
    // once.
    EXPECT_EQ(ScanRuns(), 1u);
}

TEST_F(RegscrubDllTest, ASavedResultOfTheLastWeekIsShownWithoutAScan)
{
    // Markers at the two ends of the range, which no real age reaches. Both are sorted out before
    // SaveDetails, where subtracting them from the current time could overflow.
    constexpr int64_t kNoFile = INT64_MIN;
    constexpr int64_t kNoEntries = INT64_MAX;
    struct Case
    {
        const char* what;
        int64_t age; // seconds at the save; the host starts a few seconds later
        bool reused;
    };
    // A week is 7 * 24 * 3600 = 604800 seconds, and that age is already too old. The 604790 leaves
    // ten seconds for the host to start and still find the result young enough.
    const Case cases[] = {
        {"ten seconds old", 10, true}, {"just short of a week", 604790, true},
        {"a week old", 604800, false}, {"saved in the future", -3600, false},
        {"no file", kNoFile, false},   {"a file without entries", kNoEntries, false},
    };
    // Runs in total so far, as the engine logs of earlier cases stay in the folder.
    size_t scans = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The check of the previous case may have saved a result, which would spoil the case
        // without a file.
        DeleteFileW(ResultFile().c_str());
        if (c.age != kNoFile)
        {
            CCheckDetails saved;
            if (c.age != kNoEntries)
            {
                saved.AddEntry(L"Invalid uninstall entries", L"4", true, -1, true);
                saved.AddEntry(L"Missing shared DLLs", L"9", false, -1, true);
            }
            // The file without entries is saved as ten seconds old, an age that is otherwise
            // reused, so only its emptiness can cause the scan.
            SaveDetails(saved, c.age == kNoEntries ? 10 : c.age);
        }
        const std::wstring output = Host({L"check"});
        EXPECT_EQ(LineField(output, L"state"), L"1") << output;
        if (!c.reused)
            ++scans;
        EXPECT_EQ(ScanRuns(), scans);
        // Reused: only the ticked entry counts, 4 problems, level 6. Scanned: the sandbox holds none.
        EXPECT_EQ(LineField(output, L"text"), c.reused ? L"4" : L"0");
        EXPECT_DOUBLE_EQ(Level(output), c.reused ? 6.0 : 0.0);
        // Shown again, the findings keep the age of their scan.
        if (c.reused)
        {
            // A check that saved the reused result again under the current time would bring the
            // age down to a few seconds, and the result would never expire.
            EXPECT_GE(CCheckDetails().LoadFromFile(ResultFile(), std::time(nullptr)), c.age);
        }
    }
}

TEST_F(RegscrubDllTest, OneProblemGivesTheSingularDetailsAndManyAreCapped)
{
    // The level is 3 times the root of the count: 1 gives 3, and 1112 gives about 100.04, which is
    // capped at 100. With 1111 it would still be 99.995, so 1112 is the first count to reach the
    // cap.
    const struct
    {
        const wchar_t* count;
        const wchar_t* text;
        double level;
        const wchar_t* details;
    } cases[] = {
        {L"1", L"1", 3.0, L"1 invalid entry was found."},
        {L"1112", L"1112", 100.0, L"1112 invalid entries were found."},
    };
    for (const auto& c : cases)
    {
        CCheckDetails saved;
        saved.AddEntry(L"Invalid uninstall entries", c.count, true, -1, true);
        // The unticked entry must not count. If it did, the first case would show 1 + 1111 = 1112
        // instead of 1.
        saved.AddEntry(L"Missing COM servers", L"1111", false, -1, true);
        // A minute old, so the check reuses it and the counts come from the file without planting
        // a thousand problems.
        SaveDetails(saved, 60);
        const std::wstring output = Host({L"check"});
        EXPECT_EQ(LineField(output, L"text"), c.text) << output;
        EXPECT_DOUBLE_EQ(Level(output), c.level);
        EXPECT_EQ(LineField(output, L"details"), c.details);
    }
}

TEST_F(RegscrubDllTest, WithoutItsEngineFolderTheCheckEndsNotChecked)
{
    // A file where the engine's folder belongs: no log, no engine.
    install.WriteText(L"user\\RegCleanerDll", L"in the way");
    const std::wstring output = Host({L"check", L"resolve"});
    EXPECT_EQ(LineField(output, L"state"), L"3") << output;
    EXPECT_EQ(LineField(output, L"description"), L"The registry could not be scanned.");
    // A scan that could not run must not read like a scan that found nothing.
    EXPECT_NE(LineField(output, L"details"), L"No problem found.");
    EXPECT_EQ(LineField(output, L"text"), L"");
    EXPECT_EQ(LineField(output, L"state", 1), L"4") << "a resolve that does not run";
    EXPECT_EQ(LineField(output, L"description", 1), L"The registry could not be scanned.") << "keeps the result";
    // Nothing is saved, so a later check has no failed result to reuse.
    EXPECT_FALSE(std::filesystem::exists(ResultFile()));
}

namespace
{
// The category of each planted problem, in planting order.
constexpr int kProblemCategory[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6};
// Two of the twelve planted problems belong to this category, which leaves ten in six categories
// to be cleaned.
constexpr int kUntickedCategory = 1;

std::vector<std::wstring> BackupFiles(const std::wstring& backups)
{
    std::vector<std::wstring> files;
    std::error_code error;
    // A backup folder that was never made gives an empty list, which is what the runs without
    // cleaning expect.
    for (const auto& file : std::filesystem::recursive_directory_iterator(backups, error))
        if (file.path().extension() == L".reg")
            files.push_back(file.path().wstring());
    return files;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
} // namespace

TEST_F(RegscrubDllTest, ResolveCleansOnlyWhatIsTickedHereAndInTheSavedFile)
{
    struct Case
    {
        const wchar_t* answer; // ALTIVO_REGSCRUB_RESTORE: answer and sequence number
        bool cleans;
        bool endLine;
        bool failedLine;
    };
    // Answer 0 cleans, and writes the line about a set restore point only with a sequence number
    // other than 0. Answer 1 cleans although no restore point could be set, while 2 reports the
    // same failure and stops the resolve.
    const Case cases[] = {
        {L"0 5", true, true, false},
        {L"0 0", true, false, false},
        {L"1 0", true, false, true},
        {L"2 0", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.answer));
        ScanSandbox run;
        // Each answer starts from an empty user content folder of the fixture installation.
        std::filesystem::remove_all(install.PathOf(L"user"));
        std::filesystem::create_directories(install.PathOf(L"user"));
        // Points the host to this round's own sandbox instead of the fixture's, so no round meets
        // keys another one changed or restored.
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", run.registry.Path().c_str());
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", c.answer);
        const std::vector<PlantedProblem> problems = PlantProblemsAndDecoys(run);
        const std::vector<PlantedProblem> decoys = PlantedDecoys(run);

        // Another process's page unticked a category in the saved file between check and resolve.
        const std::wstring output = Host({L"check", L"untick", std::to_wstring(kUntickedCategory), L"resolve"});
        ASSERT_EQ(LineField(output, L"text"), L"12") << output;
        const CCheckDetails after = SavedDetails();
        ASSERT_EQ(after.GetCount(-1, false), 7);
        for (size_t i = 0; i < problems.size(); ++i)
        {
            // With a cleaning answer the problems at index 2 and 3 stay, as they belong to the
            // unticked category, and the other ten go.
            const bool cleaned = c.cleans && kProblemCategory[i] != kUntickedCategory;
            EXPECT_EQ(run.Exists(problems[i]), !cleaned) << Utf8(Describe(problems[i]));
        }
        for (const PlantedProblem& decoy : decoys)
            EXPECT_TRUE(run.Exists(decoy)) << Utf8(Describe(decoy));
        for (int32_t entry = 0; entry < 7; ++entry)
        {
            const bool cleaned = c.cleans && entry != kUntickedCategory;
            // The resolve also updates the saved file: cleaned categories drop to 0, the others
            // keep the count of the check.
            EXPECT_EQ(after.GetAdditional(entry, -1, false), cleaned ? L"0" : std::to_wstring(PlantedCounts[entry]))
                << entry;
        }
        const std::wstring reportFile = LineField(output, L"report");
        EXPECT_EQ(LineField(output, L"report-of"), L"Regscrub");
        const std::string report = ReadWholeFile(reportFile);
        EXPECT_EQ(report.find("Restore point set: ") != std::string::npos, c.endLine) << report;
        EXPECT_EQ(report.find("No restore point could be set: ") != std::string::npos, c.failedLine) << report;
        const std::vector<std::wstring> exports = BackupFiles(EngineFolder() + L"\\Backups");
        if (c.cleans)
        {
            // The check printed the first state, so the resolve's is the second, at index 1.
            EXPECT_EQ(LineField(output, L"state", 1), L"2");
            EXPECT_EQ(Level(output, 1), 0.0) << "the unticked category does not count";
            EXPECT_EQ(LineField(output, L"details", 1), L"10 invalid entries were removed.");
            EXPECT_EQ(LineField(output, L"statistics"), L"0#0#0#0#10#0#0#0");
            EXPECT_EQ(exports.size(), 6u) << "one export per cleaned category";
            // The exports are imported for real, which shows that they can be read and bring back
            // what was removed.
            for (const std::wstring& file : exports)
                EXPECT_EQ(ImportWithRegTool(file), 0u) << Utf8(file);
            for (const PlantedProblem& problem : problems)
                EXPECT_TRUE(run.Exists(problem)) << "restored: " << Utf8(Describe(problem));
            if (c.endLine)
            {
                // Only the answer with a restore point line is compared as a whole. The sandbox
                // path is replaced first because it is not fixed.
                EXPECT_TRUE(MatchesGolden(L"regscrub\\resolve_report.txt",
                                          Replaced(report, Utf8(run.registry.Path()), "<sandbox>")));
                std::string result = ReadWholeFile(ResultFile());
                const size_t time = result.find("time = \"");
                ASSERT_NE(time, std::string::npos);
                // The opening text up to and including its quote is 8 characters long, so the
                // search for the closing quote starts behind it. The whole time setting is
                // replaced, as it changes with each run.
                result.replace(time, result.find('"', time + 8) + 1 - time, "time = \"<time>\"");
                EXPECT_TRUE(MatchesGolden(L"regscrub\\after_resolve.result", result));
            }
        }
        else
        {
            EXPECT_EQ(LineField(output, L"state", 1), L"4");
            EXPECT_EQ(LineField(output, L"text", 1), L"12") << "nothing cleaned, the check's result stays";
            EXPECT_TRUE(exports.empty());
        }
    }
}

// The resolve takes its ticks from the saved file: a file cut short before
// an unticked category's tick cleans nothing, whether the object checked
// itself or reads the file alone.
TEST_F(RegscrubDllTest, ASavedFileCutShortCleansNothing)
{
    // An answer that otherwise lets the resolve clean, so problems left over are due to the cut
    // file and not to the restore point.
    SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", L"0 0");
    const std::vector<PlantedProblem> problems = PlantProblemsAndDecoys(sandbox);
    const std::wstring last = std::to_wstring(kCategoryTexts.size() - 1);
    // The first run checks, cuts and resolves in one host, whose object still knows its own
    // findings. The second host only has the file.
    const std::vector<std::vector<std::wstring>> runs = {{L"check", L"untick", last, L"cut", L"resolve"},
                                                         {L"cut", L"resolve"}};
    for (const std::vector<std::wstring>& commands : runs)
    {
        SCOPED_TRACE(commands.size());
        const bool checksHere = commands.front() == L"check";
        if (!checksHere)
        {
            // An earlier host run writes the result, so the one under test starts without findings
            // of its own.
            ASSERT_EQ(LineField(Host({L"check", L"untick", last}), L"text"), L"12");
        }
        const std::wstring output = Host(commands);
        ASSERT_EQ(LineField(output, L"cut"), L"1") << output;
        // Without a check in the same run, the resolve prints the first state line instead of the
        // second.
        EXPECT_EQ(LineField(output, L"state", checksHere ? 1 : 0), L"4") << output;
        for (const PlantedProblem& problem : problems)
            EXPECT_TRUE(sandbox.Exists(problem)) << Utf8(Describe(problem));
        // No export either: the resolve has to stop before the backup step, not just before the
        // deletion.
        EXPECT_TRUE(BackupFiles(EngineFolder() + L"\\Backups").empty());
    }
}

// With a channel in install.cfg the host hands check and resolve to the tray
// program, which loads the same module: the tray's object scans, and its
// resolve obeys the tick the host's side took away in the saved file.
TEST_F(RegscrubDllTest, ThroughTheTrayACategoryUntickedHereStaysUncleaned)
{
    install.AddFile(L"Vidararid.exe", L"Vidararid.exe");
    install.AddFile(L"modules\\common\\Wirecall32.dll", L"modules\\common\\Wirecall32.dll");
    // The real tray's news job asks a time server and the news service at its start: both closed ports here.
    install.WriteText(L"install.cfg", L"[ipc]\r\nServiceChannelName=localhost\r\n[install]\r\nUserContentPath=" +
                                          install.PathOf(L"user") +
                                          L"\\\r\n[web]\r\nnewsfeedURL=https://127.0.0.1:9/news\r\n");
    // Set before the host starts, because the tray is started from there and gets its environment
    // passed down.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");
    SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", L"1 0");
    const std::vector<PlantedProblem> problems = PlantProblemsAndDecoys(sandbox);

    const std::wstring output = Host({L"channel", L"check", L"untick", std::to_wstring(kUntickedCategory), L"resolve"});
    EXPECT_EQ(LineField(output, L"text"), L"12") << output;
    // Twelve found less the two of the unticked category.
    EXPECT_EQ(LineField(output, L"details", 1), L"10 invalid entries were removed.") << output;
    // Tests both directions at once: the unticked category's problems must still be there and all
    // others must be gone.
    for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_EQ(sandbox.Exists(problems[i]), kProblemCategory[i] == kUntickedCategory) << Utf8(Describe(problems[i]));
    const CCheckDetails after = SavedDetails();
    ASSERT_EQ(after.GetCount(-1, false), 7);
    EXPECT_EQ(after.GetAdditional(kUntickedCategory, -1, false), std::to_wstring(PlantedCounts[kUntickedCategory]));
    EXPECT_EQ(after.GetAdditional(0, -1, false), L"0");
    // The tray was started by the host's module and ends with its last object.
    const std::wstring tray = install.PathOf(L"Vidararid.exe");
    // The tray is a process of its own and may end a little after the host has returned, so its
    // end is polled for.
    EXPECT_TRUE(TestSupport::WaitFor(
        [&] { return !IsProcessRunning(KvString(L"Vidararid.exe"), KvString(tray.c_str()), false); }));
    // TearDown does not know this variable, so it is removed here.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", nullptr);
}
