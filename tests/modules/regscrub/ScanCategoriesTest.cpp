// The seven categories on planted problems and decoys in a registry sandbox.
#include "modules/regscrub/categories/ScanCategories.h"
#include "tests/modules/regscrub/ScanSandbox.h"

#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>

using regscrub::ModeBackupClean;
using regscrub::ModeClean;
using regscrub::ModeScan;
using regscrub::ScanCategories;
using TestSupport::ReadWholeFile;
using namespace regscrub_test;

namespace
{

// The engine is still running on its log when a test asks for it, so the flush has to come before
// the file is read; otherwise the last lines could still sit in a buffer.
std::string EngineLog(ScanSandbox& sandbox)
{
    sandbox.engine.Log().Flush();
    return ReadWholeFile(sandbox.engine.LogFile());
}

int CountLinesStartingWith(const std::vector<std::wstring>& lines, const std::wstring& prefix)
{
    // rfind with start position 0 can match only at the very beginning, so a prefix that turns up
    // later in a line does not count.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; }));
}

// Starts from empty result rows. The clean tests call RunRegCleaner directly afterwards instead of
// going through here, because the rows, ticks and counts this scan leaves in host.details decide
// what a clean run works on.
int Scan(ScanSandbox& sandbox)
{
    sandbox.host.details.Clear();
    sandbox.engine.mode = ModeScan;
    return sandbox.engine.RunRegCleaner();
}

class ScanCategoriesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(sandbox.InitEngine());
        // The order of this list matters: tests pick entries by index. 0 and 1 are the uninstall
        // keys, 2 and 3 the SharedDlls values, 4 and 5 the file types, 6 and 7 the Explorer
        // records, 8 the folder, 9 and 10 the components, 11 the COM class.
        problems = PlantProblemsAndDecoys(sandbox);
        decoys = PlantedDecoys(sandbox);
    }

    void ExpectDecoysIntact()
    {
        for (const PlantedProblem& decoy : decoys)
        {
            EXPECT_TRUE(sandbox.Exists(decoy)) << Utf8(Describe(decoy));
        }
    }

    ScanSandbox sandbox;
    std::vector<PlantedProblem> problems;
    std::vector<PlantedProblem> decoys;
};

} // namespace

TEST_F(ScanCategoriesTest, ScanFindsExactlyThePlantedProblemsAndChangesNothing)
{
    // 12 is the sum of PlantedCounts, 2+2+2+2+1+2+1. A decoy taken for a problem would push the
    // result above it.
    EXPECT_EQ(Scan(sandbox), 12) << EngineLog(sandbox);
    EXPECT_GT(sandbox.engine.TotalKeyCount(), 12);

    CCheckDetails& details = sandbox.host.details;
    // A fatal check, since the loop below reads rows 0 to 6 by index. Row i, ScanCategories[i] and
    // PlantedCounts[i] belong to the same category.
    ASSERT_EQ(details.GetCount(-1, false), 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(details.GetName(i, -1, false), ScanCategories[i].textKey);
        EXPECT_EQ(details.GetAdditional(i, -1, false), std::to_wstring(PlantedCounts[i]))
            << Utf8(ScanCategories[i].name);
        // Rows come out of a scan ticked, so a clean run straight after it covers each category
        // unless a test unticks one.
        EXPECT_TRUE(details.IsActive(i, -1, false));
    }
    for (const PlantedProblem& problem : problems)
    {
        EXPECT_TRUE(sandbox.Exists(problem)) << Utf8(Describe(problem));
    }
    ExpectDecoysIntact();
    EXPECT_TRUE(sandbox.host.reportLines.empty());
    EXPECT_EQ(sandbox.engine.IgnoreList().GetEntryCount(), 0);
    for (double percent : sandbox.host.progress)
    {
        EXPECT_GE(percent, 0.0);
        EXPECT_LE(percent, 100.0);
    }

    const std::string log = EngineLog(sandbox);
    // Every uninstall entry is counted, the ones without a string to test included.
    const std::string uninstallStop =
        "Stop: WorkUninstallInvalidProblems, found " + std::to_string(PlantedCounts[0]) + " problems here, scanned: 6,";
    // The six scanned entries are GoneApp, LiveApp, MsiApp, NoString and ExpandApp in the native
    // root and GoneApp32 in the 32-bit one. The comma that ends the searched text keeps "scanned:
    // 6" from matching 60 or 61.
    EXPECT_NE(log.find(uninstallStop), std::string::npos) << log;
    for (const char* line :
         {"Start: RegCleanerThread, mode: Scan", "Stop: RegCleanerThread, found 12 problems total",
          "Start: WorkUninstallInvalidProblems", "Stop: WorkInprocServer32Problems, found 1 problems here",
          "Missing: " /* the problems are named */, "Unused FileExt: \".zzmru\""})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(ScanCategoriesTest, CleanDeletesExactlyThePlantedProblemsRecordsAndReportsThem)
{
    ASSERT_EQ(Scan(sandbox), 12);
    sandbox.engine.mode = ModeClean;
    // In a clean run the result is the number of problems deleted, not the number found; the two
    // agree here because nothing stands in the way of a deletion.
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12) << EngineLog(sandbox);

    for (const PlantedProblem& problem : problems)
    {
        EXPECT_FALSE(sandbox.Exists(problem)) << Utf8(Describe(problem));
        // The component another product shares stays with that product's record.
        const std::wstring text = L"HKEY_CURRENT_USER\\" + sandbox.EnginePath(problem.key) +
                                  (problem.value.empty() ? L"" : L" Val:" + problem.value);
        // The ignore list holds entries in the form the engine reports them: the full key path,
        // with " Val:" and the value name added when just a value was deleted. FindNoCase gives a
        // negative number for an entry it does not have.
        EXPECT_GE(sandbox.engine.IgnoreList().FindNoCase(text.c_str()), 0) << Utf8(text);
    }
    ExpectDecoysIntact();
    // Only the PRODUCTA value was the problem. Its key must survive because PRODUCTB still records
    // a live file there.
    EXPECT_TRUE(sandbox.KeyExists(std::wstring(kComponents) + L"\\SHARED0001"));
    // Problems such as .zzmru have a sub-key of their own, yet the count stays at 12: a tree that
    // goes completely is recorded once, under its top key.
    EXPECT_EQ(sandbox.engine.IgnoreList().GetLiveCount(), 12);

    const auto& lines = sandbox.host.reportLines;
    // Deleted values get a "Key: " line as well: 8 of the 12 problems are whole keys, 4 are
    // values.
    EXPECT_EQ(CountLinesStartingWith(lines, L"Key: HKEY_CURRENT_USER\\" + sandbox.registry.Path() + L"\\"), 12);
    for (int i = 0; i < 7; ++i)
    {
        const std::wstring line = std::wstring(L"IDS_REPORT_WORKCATEGORY|") + ScanCategories[i].textKey + L"|" +
                                  std::to_wstring(PlantedCounts[i]);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << Utf8(line);
        // The row now shows what is left in the category, found minus deleted.
        EXPECT_EQ(sandbox.host.details.GetAdditional(i, -1, false), L"0");
    }

    // Everything valid is left, and an entry that comes back in the same boot
    // session is left alone by the ignore list.
    sandbox.SetString(std::wstring(kUninstall) + L"\\GoneApp", L"UninstallString", sandbox.Missing(L"gone\\again.exe"));
    // The new UninstallString names another missing file than the first one did, but the key path
    // is the same, and the path is what the ignore list goes by.
    EXPECT_EQ(Scan(sandbox), 0) << EngineLog(sandbox);
}

TEST_F(ScanCategoriesTest, UntickedCategoryIsNeitherCleanedNorReported)
{
    ASSERT_EQ(Scan(sandbox), 12);
    sandbox.host.details.SetActive(false, 1, -1, false); // SharedDlls
    sandbox.engine.mode = ModeClean;
    // 12 problems less the two SharedDlls values, which are problems[2] and problems[3].
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 10);
    EXPECT_TRUE(sandbox.Exists(problems[2]));
    EXPECT_TRUE(sandbox.Exists(problems[3]));
    EXPECT_FALSE(sandbox.Exists(problems[0]));
    EXPECT_EQ(sandbox.host.details.GetAdditional(1, -1, false), L"2");
    EXPECT_EQ(CountLinesStartingWith(sandbox.host.reportLines, L"IDS_REPORT_WORKCATEGORY|"), 6);
}

TEST_F(ScanCategoriesTest, AbortHalfwayStopsAtTheNextEntryAndKeepsTheCountsOfWhatWasNotCleaned)
{
    ASSERT_EQ(Scan(sandbox), 12);
    int deleted = 0;
    // The callback runs inside the engine's own report call, so the abort is requested right after
    // the fifth deletion is reported and before the engine moves on to another entry. The "Key: "
    // test leaves other report text out of the count.
    sandbox.host.onReportLine = [&](const std::wstring& line) {
        if (line.rfind(L"Key: ", 0) == 0 && ++deleted == 5)
        {
            sandbox.engine.RequestAbort();
        }
    };
    sandbox.engine.mode = ModeClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 5);
    const auto remaining = std::count_if(problems.begin(), problems.end(),
                                         [&](const PlantedProblem& problem) { return sandbox.Exists(problem); });
    // The five deletions are two uninstall keys, two SharedDlls values and one file type. The
    // seven left over match the sum of the expected row counts below, 0+0+1+2+1+2+1.
    EXPECT_EQ(remaining, 7);
    ExpectDecoysIntact();
    // Categories 1 and 2 are done, category 3 was cut after its first deletion,
    // the rest never ran and keep their counts.
    const wchar_t* const expected[] = {L"0", L"0", L"1", L"2", L"1", L"2", L"1"};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(sandbox.host.details.GetAdditional(i, -1, false), expected[i]) << i;
    }
    // An aborted run closes its log with "ABORTED:" where a finished one writes "Stop:", and still
    // gives the total reached so far.
    EXPECT_NE(EngineLog(sandbox).find("ABORTED: RegCleanerThread, found 5 problems total"), std::string::npos);
}

TEST_F(ScanCategoriesTest, HostThatAsksToStopAbortsTheRun)
{
    sandbox.host.answer = false;
    Scan(sandbox);
    EXPECT_TRUE(sandbox.engine.IsAborted());
    // One call is enough: after the first false from SetProgress the engine does not report
    // progress again in this run.
    EXPECT_EQ(sandbox.host.progress.size(), 1u);
    // The first category sees the stop: the next one never starts.
    const std::string log = EngineLog(sandbox);
    EXPECT_NE(log.find("ABORTED: RegCleanerThread"), std::string::npos);
    EXPECT_EQ(log.find("Start: WorkSharedDllMissingProblems"), std::string::npos) << log;
    for (const PlantedProblem& problem : problems)
    {
        EXPECT_TRUE(sandbox.Exists(problem)) << Utf8(Describe(problem));
    }
    // The next run starts with a clear flag.
    sandbox.host.answer = true;
    EXPECT_EQ(Scan(sandbox), 12);
}

TEST_F(ScanCategoriesTest, BackupAndCleanDeletesNothingOfACategoryWhoseBackupCannotBeOpened)
{
    ASSERT_EQ(Scan(sandbox), 12);
    // A folder where the category's export file would go: the export cannot be opened.
    sandbox.host.onLocalizedText = [&](const wchar_t* key) {
        // The request for this title serves as a hook into the run. CreateDirectoryW makes just
        // the last folder of a path, so the run folder must already exist at this moment, and the
        // SharedDlls export must not have been opened yet.
        if (lstrcmpW(key, L"IDS_RESTORE") == 0)
        {
            CreateDirectoryW((sandbox.engine.BackupRunFolder() + L"\\SharedDllMissingProblems.reg").c_str(), nullptr);
        }
    };
    sandbox.engine.mode = ModeBackupClean;
    // Without its export a category is skipped as a whole, which leaves 12 - 2 = 10 deletions. Its
    // row keeps the count of 2, and the report names the failed backup.
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 10);
    EXPECT_TRUE(sandbox.Exists(problems[2]));
    EXPECT_TRUE(sandbox.Exists(problems[3]));
    // The other categories had their exports and are clean.
    for (size_t i : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u})
    {
        EXPECT_FALSE(sandbox.Exists(problems[i])) << Utf8(Describe(problems[i]));
    }
    EXPECT_EQ(sandbox.host.details.GetAdditional(1, -1, false), L"2");
    const auto& lines = sandbox.host.reportLines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"IDS_REPORT_BACKUP_FAILED|IDS_SHARED_DLL_MISSING_PROBLEMS"),
              lines.end());
    ExpectDecoysIntact();
}

TEST_F(ScanCategoriesTest, RaisedRunKeepsTheProcessPriorityAndDropsTheBit)
{
    const DWORD priorityClass = GetPriorityClass(GetCurrentProcess());
    sandbox.host.details.Clear();
    // Scan() cannot be used here, because it would set the mode again without the bit.
    sandbox.engine.mode = ModeScan | regscrub::kRaisePriorityBit;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12);
    // The run removes the bit from the mode itself, so a later run with the same engine does not
    // raise the priority again unasked.
    EXPECT_EQ(sandbox.engine.mode, ModeScan);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), priorityClass);
}

TEST(RegCleanerEngineTexts, ModeNamesAndSystemErrorTexts)
{
    const wchar_t* const names[] = {L"Scan", L"Clean", L"Backup", L"Backup & Clean", L"KeyCount", L"Unknown"};
    for (int mode = 0; mode < 6; ++mode)
    {
        EXPECT_STREQ(regscrub::GetModeName(mode), names[mode]);
    }
    // Numbers on both sides of the known range, 5 above and -1 here, fall back to the same name.
    EXPECT_STREQ(regscrub::GetModeName(-1), L"Unknown");
    const std::string notFound = regscrub::RegCleanerEngine::FormatSystemError(ERROR_FILE_NOT_FOUND);
    EXPECT_NE(notFound.find(" (2 [0x00000002])"), std::string::npos) << notFound;
    // Longer than the bare suffix means that a message text stands in front of the number.
    EXPECT_GT(notFound.size(), std::string(" (2 [0x00000002])").size());
    // The decimal number leaves out the 0xE0 of the top byte: 0x00FFFFF1 is 16777201. The
    // hexadecimal one shows all 32 bits.
    EXPECT_NE(regscrub::RegCleanerEngine::FormatSystemError(0xE0FFFFF1).find("Unknown Error (16777201 [0xE0FFFFF1])"),
              std::string::npos);
}

TEST(ScanCategoriesBlackList, BlackListedEntriesAreNeverProblems)
{
    // The fixture is of no use here: its SetUp has already run Init, while the black list file has
    // to be in place before Init reads it.
    ScanSandbox sandbox;
    // The black list names entries as the cleaner writes them: one key exactly,
    // and everything below the sandbox's 32-bit twin by a prefix.
    const std::wstring root = L"HKEY_CURRENT_USER\\" + sandbox.registry.Path() + L"\\";
    const std::wstring list =
        L"\xFEFF; entries the cleaner must never touch\r\n[RegList]\r\n\"" + root +
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GONEAPP\"\r\n" + root +
        L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\*\r\n";
    // Written as raw UTF-16 bytes behind the byte order mark, two bytes for each wchar_t on
    // Windows, without a terminating null.
    sandbox.userContent.Create(L"RegCleanerDll\\BlackList.cfg",
                               std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)));
    ASSERT_TRUE(sandbox.InitEngine());
    // The comment line and the section header are not entries. One entry is quoted and the other
    // is not, and both forms are accepted.
    ASSERT_EQ(sandbox.engine.BlackList().GetEntryCount(), 2);
    const std::vector<PlantedProblem> problems = PlantProblemsAndDecoys(sandbox);
    // Three problems drop out: GoneApp by its exact name, though the list spells it in capitals,
    // and GoneApp32 and the shared32.dll counter by the Wow6432Node prefix. 12 - 3 = 9.
    EXPECT_EQ(Scan(sandbox), 9);
    EXPECT_EQ(sandbox.host.details.GetAdditional(0, -1, false), L"0");
    EXPECT_EQ(sandbox.host.details.GetAdditional(1, -1, false), L"1");

    sandbox.engine.mode = ModeClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 9);
    EXPECT_TRUE(sandbox.Exists(problems[0]));
    EXPECT_TRUE(sandbox.Exists(problems[1]));
    EXPECT_TRUE(sandbox.Exists(problems[3]));
    EXPECT_FALSE(sandbox.Exists(problems[2]));
}

TEST(ScanCategoriesModes, KeyCountUnknownModesAndAHeldLockoutChangeNothing)
{
    ScanSandbox sandbox;
    regscrub::EngineOptions options = sandbox.Options();
    // Set before Init, so that the run against the held lockout below gives up after a few tries.
    options.runLockoutTries = 3;
    ASSERT_TRUE(sandbox.engine.Init(options));
    const std::vector<PlantedProblem> problems = PlantProblemsAndDecoys(sandbox);
    ASSERT_EQ(Scan(sandbox), 12);
    const int keys = sandbox.engine.TotalKeyCount();

    sandbox.engine.mode = regscrub::ModeKeyCount;
    // In this mode the result is a number of keys instead of problems, and it has to agree with
    // the total of the scan before.
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), keys);
    sandbox.engine.mode = 7;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 0);
    EXPECT_NE(EngineLog(sandbox).find("Start: RegCleanerThread, mode: Unknown"), std::string::npos);

    // Another process (here: this thread) holds the lockout: the run gives up with 0.
    regtools::EngineLockout other(options.lockoutName);
    // The same name as in the engine's options, which makes it the same lockout. It is held across
    // the whole clean attempt and released before the registry is checked.
    ASSERT_TRUE(other.Acquire(1, nullptr));
    sandbox.engine.mode = ModeClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 0);
    other.Release();
    for (const PlantedProblem& problem : problems)
    {
        EXPECT_TRUE(sandbox.Exists(problem)) << Utf8(Describe(problem));
    }
    EXPECT_TRUE(sandbox.host.reportLines.empty());
}

TEST_F(ScanCategoriesTest, KeyThatCannotBeDeletedStaysAProblemAndIsNotRecorded)
{
    // The walk never enters a Wow6432Node sub-key, so its parent cannot go.
    const std::wstring stuck = std::wstring(kUninstall) + L"\\StuckApp";
    sandbox.SetString(stuck, L"UninstallString", sandbox.Missing(L"gone\\stuck.exe"));
    sandbox.CreateKey(stuck + L"\\Wow6432Node");
    // The 12 planted problems and StuckApp.
    ASSERT_EQ(Scan(sandbox), 13);
    sandbox.engine.mode = ModeClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12);
    EXPECT_TRUE(sandbox.KeyExists(stuck + L"\\Wow6432Node"));
    // The uninstall row had 3 and lost 2. The report line further down gives the 2 that were
    // deleted.
    EXPECT_EQ(sandbox.host.details.GetAdditional(0, -1, false), L"1");
    const std::wstring text = L"HKEY_CURRENT_USER\\" + sandbox.EnginePath(stuck);
    // Recording a key that is still there would make later scans pass over it.
    EXPECT_LT(sandbox.engine.IgnoreList().FindNoCase(text.c_str()), 0);
    const auto& lines = sandbox.host.reportLines;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), L"Key: " + text), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"IDS_REPORT_WORKCATEGORY|IDS_UNINSTALL_INVALID_PROBLEMS|2"),
              lines.end());
    EXPECT_NE(EngineLog(sandbox).find("DeleteRegKey failed: HKEY_CURRENT_USER\\" + Utf8(sandbox.EnginePath(stuck))),
              std::string::npos);
}

TEST(RegCleanerEngineTexts, LogLastErrorNamesTheErrorAndIsSilentAtLevelTwo)
{
    for (const int level : {12, 2})
    {
        // The level is taken from the options at Init, so each level needs a sandbox and a log
        // file of its own.
        ScanSandbox sandbox;
        regscrub::EngineOptions options = sandbox.Options();
        options.logLevel = level;
        ASSERT_TRUE(sandbox.engine.Init(options));
        // Has to stand directly before the call under test, as any Windows call in between may
        // replace the thread's last error.
        SetLastError(ERROR_ACCESS_DENIED);
        sandbox.engine.LogLastError("Error: RegQueryInfoKey %ls\\Shell", L"HKEY_X\\.zz");
        const std::string log = EngineLog(sandbox);
        // The message is written at level 3 and the system's text for the error at level 4, so a
        // log level of 12 shows both and a level of 2 shows neither. ERROR_ACCESS_DENIED is 5.
        const bool written = log.find("lv:03 -> Error: RegQueryInfoKey HKEY_X\\.zz\\Shell") != std::string::npos &&
                             log.find("lv:04 -> Last Error: ") != std::string::npos &&
                             log.find("(5 [0x00000005])") != std::string::npos;
        EXPECT_EQ(written, level > 2) << log;
    }
}

TEST_F(ScanCategoriesTest, TreeDeletedOnlyInPartIsReportedRecordedBackedUpAndStaysAProblem)
{
    const std::wstring part = std::wstring(kUninstall) + L"\\PartApp";
    sandbox.SetString(part, L"UninstallString", sandbox.Missing(L"gone\\part.exe"));
    // Child can be deleted, but the Wow6432Node key beside it holds PartApp in place, so the
    // deletion gets only part of the way.
    sandbox.SetString(part + L"\\Child", L"v", L"x");
    sandbox.CreateKey(part + L"\\Wow6432Node");
    ASSERT_EQ(Scan(sandbox), 13);
    sandbox.engine.mode = ModeClean;
    // PartApp does not count as deleted, although a piece of it is gone.
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12);
    EXPECT_TRUE(sandbox.KeyExists(part));
    EXPECT_FALSE(sandbox.KeyExists(part + L"\\Child"));
    EXPECT_EQ(sandbox.host.details.GetAdditional(0, -1, false), L"1");

    const std::wstring child = L"HKEY_CURRENT_USER\\" + sandbox.EnginePath(part + L"\\Child");
    const auto& lines = sandbox.host.reportLines;
    // What really went is reported, recorded and exported under its own path. StuckApp in the test
    // above lost nothing and so gets no such line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"Key: " + child), lines.end());
    EXPECT_GE(sandbox.engine.IgnoreList().FindNoCase(child.c_str()), 0);
    const std::string exported = ReadWholeFile(sandbox.engine.BackupRunFolder() + L"\\UninstallInvalidProblems.reg");
    const std::wstring section = L"[" + child + L"]";
    // The export is UTF-16, so the section name is searched for as raw bytes, two per character.
    // The run was a plain ModeClean, which writes an export too.
    EXPECT_NE(exported.find(std::string(reinterpret_cast<const char*>(section.data()), section.size() * 2)),
              std::string::npos);
    const std::string log = EngineLog(sandbox);
    EXPECT_NE(log.find("Partly deleted: HKEY_CURRENT_USER\\" + Utf8(sandbox.EnginePath(part)) + ", 1 sub-keys gone"),
              std::string::npos)
        << log;
    // The ignore list has the path of Child but not that of PartApp, so PartApp is found again;
    // the other 12 are gone.
    EXPECT_EQ(Scan(sandbox), 1) << "the key itself is still a problem";
}
