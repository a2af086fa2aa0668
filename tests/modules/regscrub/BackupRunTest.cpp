// The backup modes on planted problems: nothing is deleted that is not in a
// category's export file first, also when the run is aborted half-way.
#include "modules/regscrub/categories/ScanCategories.h"
#include "tests/modules/regscrub/ScanSandbox.h"

#include "foundation/system/ProcessRun.h"
#include "tests/modules/regscrub/backup/RegistrySnapshot.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <algorithm>

using regscrub::ModeBackup;
using regscrub::ModeBackupClean;
using regscrub::ModeScan;
using regscrub::ScanCategories;
using TestSupport::ReadWholeFile;
using namespace regscrub_test;

namespace
{

// The export as text: UTF-16LE behind its byte-order mark.
std::wstring ReadExport(const std::wstring& path)
{
    // A text without the two mark bytes comes back empty, so InExport finds no section in it and
    // answers false.
    const std::string bytes = ReadWholeFile(path);
    // The size test comes first because bytes 0 and 1 are read after it. The casts matter where
    // char is signed: a raw 0xFF byte would compare as -1 and never equal 0xFF.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
    {
        return {};
    }
    // The mark is skipped and the rest counted in characters: 10 bytes give (10 - 2) / 2 = 4. An
    // odd last byte is dropped.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

// Value names in a .reg file stand in quotes, with a backslash before each backslash and quote:
// a\b"c becomes a\\b\"c. Key paths in section lines are not escaped, so InExport uses this for the
// value name alone.
std::wstring Escaped(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text)
    {
        if (c == L'\\' || c == L'"')
        {
            escaped += L'\\';
        }
        escaped += c;
    }
    return escaped;
}

// The category of a planted problem, by its place in the planted list.
const wchar_t* CategoryOf(size_t problem)
{
    // One place for each of the twelve planted problems, in planting order: problem 4 belongs to
    // category 2, problem 11 to category 6. A problem added, removed or moved in the planted list
    // needs the same change here, and the index must stay below 12.
    static const size_t categories[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6};
    return ScanCategories[categories[problem]].name;
}

// Gives each test a sandbox with planted problems and decoys that a scan has already gone through.
// The tests then set another mode on the same engine and run it again, so the expected 12 is the
// same number the scan found.
class BackupRunTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test cleans with an engine
        // that did not start.
        ASSERT_TRUE(sandbox.InitEngine());
        problems = PlantProblemsAndDecoys(sandbox);
        decoys = PlantedDecoys(sandbox);
        sandbox.engine.mode = ModeScan;
        ASSERT_EQ(sandbox.engine.RunRegCleaner(), 12);
    }

    // Whether the problem's key section (and value line) is in its category's export.
    bool InExport(size_t index)
    {
        const PlantedProblem& problem = problems[index];
        const std::wstring text = ReadExport(sandbox.engine.BackupRunFolder() + L"\\" + CategoryOf(index) + L".reg");
        // The closing bracket and line end belong to the search text, so the section of a subkey
        // does not pass for that of its parent.
        const std::wstring section = L"[HKEY_CURRENT_USER\\" + sandbox.EnginePath(problem.key) + L"]\r\n";
        const size_t at = text.find(section);
        if (at == std::wstring::npos)
        {
            return false;
        }
        // An empty value name means the problem is the key itself, and its section is enough.
        // Otherwise the search starts at the section, so a value of the same name in an earlier
        // section does not count.
        return problem.value.empty() || text.find(L"\"" + Escaped(problem.value) + L"\"=", at) != std::wstring::npos;
    }

    ScanSandbox sandbox;
    // The index into this list is also the index CategoryOf takes, so the order must stay as
    // planted.
    std::vector<PlantedProblem> problems;
    std::vector<PlantedProblem> decoys;
};

} // namespace

TEST_F(BackupRunTest, BackupAndCleanExportsEveryProblemBeforeDeletingIt)
{
    sandbox.engine.mode = ModeBackupClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12);
    const std::wstring folder = sandbox.engine.BackupRunFolder();
    // A search backwards from position 0 can match at the start alone, which makes this a prefix
    // test: the run's folder lies below the backups folder.
    EXPECT_EQ(folder.rfind(sandbox.engine.BackupsFolder() + L"\\", 0), 0u);
    for (size_t i = 0; i < problems.size(); ++i)
    {
        EXPECT_FALSE(sandbox.Exists(problems[i])) << Utf8(problems[i].key);
        EXPECT_TRUE(InExport(i)) << Utf8(problems[i].key + L" " + problems[i].value);
    }
    // The decoys resemble problems but must outlive the clean; without them a clean that deletes
    // too much would pass.
    for (const PlantedProblem& decoy : decoys)
    {
        EXPECT_TRUE(sandbox.Exists(decoy)) << Utf8(decoy.key);
    }
    // The other product's record is not in the export: it was never touched.
    EXPECT_EQ(ReadExport(folder + L"\\InstallerUserDataProblems.reg").find(L"PRODUCTB"), std::wstring::npos);
    EXPECT_NE(GetFileAttributesW((folder + L"\\Restore Registry.bat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::count_if(sandbox.host.reportLines.begin(), sandbox.host.reportLines.end(),
                            [](const std::wstring& line) { return line.rfind(L"Key: ", 0) == 0; }),
              12);
}

TEST_F(BackupRunTest, BackupAloneWritesTheExportsAndDeletesNothing)
{
    sandbox.engine.mode = ModeBackup;
    // The run returns 12 although the problems still exist afterwards, so the result is no count
    // of deletions.
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 12);
    for (size_t i = 0; i < problems.size(); ++i)
    {
        EXPECT_TRUE(sandbox.Exists(problems[i])) << Utf8(problems[i].key);
        EXPECT_TRUE(InExport(i)) << Utf8(problems[i].key);
    }
    EXPECT_EQ(sandbox.host.details.GetAdditional(0, -1, false), L"2");
    EXPECT_EQ(sandbox.engine.IgnoreList().GetEntryCount(), 0);
}

TEST_F(BackupRunTest, RunAbortedHalfwayLeavesBackupsOfEverythingItDeleted)
{
    int deleted = 0;
    // The callback holds a reference to the local counter, so no run may report a line once the
    // test body has ended.
    sandbox.host.onReportLine = [&](const std::wstring& line) {
        // The counter grows on key lines alone, because the prefix is tested first. The sixth such
        // line asks for the abort, and the run still counts that problem: it returns 6.
        if (line.rfind(L"Key: ", 0) == 0 && ++deleted == 6)
        {
            sandbox.engine.RequestAbort();
        }
    };
    sandbox.engine.mode = ModeBackupClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), 6);
    size_t gone = 0;
    for (size_t i = 0; i < problems.size(); ++i)
    {
        // Problems that survived the abort are not checked against the export, as the promise
        // covers deleted ones.
        if (!sandbox.Exists(problems[i]))
        {
            ++gone;
            EXPECT_TRUE(InExport(i)) << Utf8(problems[i].key + L" " + problems[i].value);
        }
    }
    // Without this count the loop would also pass if nothing had been deleted.
    EXPECT_EQ(gone, 6u);
    // Categories that never ran left no export behind.
    EXPECT_EQ(GetFileAttributesW((sandbox.engine.BackupRunFolder() + L"\\InprocServer32Problems.reg").c_str()),
              INVALID_FILE_ATTRIBUTES);
}

// What a backup-and-clean run deleted comes back whole from its exports: the
// sandbox after the import equals the sandbox before the clean.
TEST_F(BackupRunTest, ImportingTheExportsRestoresWhatTheCleanDeleted)
{
    // Must be taken before the clean, as it is the state the import has to bring back.
    const auto before = regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Path());
    sandbox.engine.mode = ModeBackupClean;
    ASSERT_EQ(sandbox.engine.RunRegCleaner(), 12);
    // Proves that the clean changed the registry; otherwise the last comparison would pass even if
    // the imports did nothing.
    ASSERT_NE(regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Path()), before);
    for (const auto& category : ScanCategories)
    {
        const std::wstring file = sandbox.engine.BackupRunFolder() + L"\\" + category.name + L".reg";
        // A category may have no export. If one is missing that was needed, its keys show up in
        // the differences below.
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        {
            EXPECT_EQ(ImportWithRegTool(file), 0u) << Utf8(file);
        }
    }
    const auto after = regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Path());
    for (const std::string& difference : regbackup_test::Differences(before, after))
    {
        ADD_FAILURE() << difference;
    }
}

// A plain clean exports as well: its exports put back everything it deleted.
TEST_F(BackupRunTest, PlainCleanLeavesExportsThatRestoreWhatItDeleted)
{
    const auto before = regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Path());
    sandbox.engine.mode = regscrub::ModeClean;
    ASSERT_EQ(sandbox.engine.RunRegCleaner(), 12);
    // These checks must come before the import, which puts the keys back and would make Exists
    // true again.
    for (size_t i = 0; i < problems.size(); ++i)
    {
        EXPECT_FALSE(sandbox.Exists(problems[i])) << Utf8(problems[i].key);
        EXPECT_TRUE(InExport(i)) << Utf8(problems[i].key + L" " + problems[i].value);
    }
    for (const auto& category : ScanCategories)
    {
        const std::wstring file = sandbox.engine.BackupRunFolder() + L"\\" + category.name + L".reg";
        if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES)
        {
            EXPECT_EQ(ImportWithRegTool(file), 0u) << Utf8(file);
        }
    }
    // Compares the whole sandbox rather than the planted problems alone, so a value that came back
    // changed is reported too.
    const auto after = regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Path());
    for (const std::string& difference : regbackup_test::Differences(before, after))
    {
        ADD_FAILURE() << difference;
    }
}
