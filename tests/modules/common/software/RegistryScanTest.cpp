// The registry scan on planted Uninstall keys: sandbox keys stand for the
// machine's two views and the user's hive, so the identities stay those of the
// real keys. Which keys become records and with what values (a golden file),
// the crash protection of the scan's ignore mark, and the count without a store.
#include "modules/common/software/ScanRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace software;
using namespace ScanTest;
using TestSupport::SandboxFolder;

namespace
{
// Replaces the sandbox folder in the golden lines, so the expected text does not depend on where
// that folder lies.
constexpr wchar_t kFilesMark[] = L"<files>\\";
constexpr wchar_t kMsiCode[] = L"{11111111-2222-3333-4444-555555555555}";

// The install date, or "folder" where it is the program folder's creation time, which changes with every run.
std::wstring InstallDay(const SoftwareProductRecord& record)
{
    // The empty path is ruled out first, so a creation time is only asked for when the record has
    // a folder.
    if (!record.Path.empty() && record.InstallDate == FolderCreationTime(record.Path))
        return L"folder";
    return Day(record.InstallDate);
}

// Writes one line per record in the order of the list, so the golden file pins the order of the
// records as well as their values. The three command fields can contain sandbox paths and are
// masked.
std::string ScanLines(const std::vector<SoftwareProductRecord>& records, const std::wstring& files)
{
    std::wstring lines;
    for (const SoftwareProductRecord& r : records)
    {
        lines += r.ProductKey + L" | " + r.Name + L" | " + Masked(r.UninstCmd, files, kFilesMark) + L" | " +
                 Masked(r.QUninst, files, kFilesMark) + L" | " + Masked(r.UninstallerPath, files, kFilesMark) + L" | " +
                 r.VInstalled + L" | " + std::to_wstring(r.Bit) + L" | " + InstallDay(r) + L"\n";
    }
    return Utf8(lines);
}

// The fixture programs: the installer kinds with a silent command, the keys
// the scan refuses, one key in all three places, and long names.
class RegistryScanTest : public ::testing::Test
{
  protected:
    // The files are created first because the planted commands need their full paths.
    void SetUp() override
    {
        // The length 4 is given because the literal holds a zero byte, at which a plain C string
        // would end.
        const std::string nsisBytes = std::string("MZ\x90\0", 4) + kNsisMarker + "\0";
        std::string huge(static_cast<size_t>(kNsisProbeLimit), 'x');
        // Swaps the first bytes for equally many, so the file stays exactly kNsisProbeLimit bytes
        // long with the marker near its start.
        huge.replace(0, nsisBytes.size(), nsisBytes);
        const std::wstring exampleUninstaller = m_files.Create(L"Example Tool\\uninst.exe", "MZ");
        const std::wstring quoted = m_files.Create(L"Quoted Tool\\unins000.exe", "MZ");
        const std::wstring plain = m_files.Create(L"Plain Tool\\unins000.exe", "MZ");
        const std::wstring wise = m_files.Create(L"Wise App\\UNWISE.EXE", "MZ");
        const std::wstring flash = m_files.Create(L"Flash\\FlashUtil32.exe", "MZ");
        const std::wstring nsis = m_files.Create(L"Nsis App\\uninst.exe", nsisBytes);
        const std::wstring nsisHuge = m_files.Create(L"Nsis Huge\\uninst.exe", huge);

        using P = Place;
        const PlantedUninstallKeys& k = m_keys;
        // The display name carries 2.5.1 while DisplayVersion says 2.5, which keeps the two
        // sources of a version apart. The install date, 30 February, is eight digits but no real
        // day.
        k.Program(P::Machine32, L"ExampleTool", L"Example Tool 2.5.1 (x64)",
                  {{L"DisplayVersion", L"2.5"},
                   {L"Publisher", L"Example Works"},
                   {L"UninstallString", L"\"" + exampleUninstaller + L"\""},
                   {L"InstallDate", L"20230230"}});
        k.Program(P::Machine32, L"FlashPlayerPlugin", L"Adobe Flash Player 32 NPAPI",
                  {{L"DisplayVersion", L"32.0.0.465"}, {L"UninstallString", flash + L" -maintain plugin"}});
        // The date is well formed but lies before 1970, where a count of seconds since then would
        // be negative.
        k.Program(P::Machine32, L"QuotedTool_is1", L"Quoted Tool",
                  {{L"UninstallString", L"\"" + quoted + L"\""},
                   {L"QuietUninstallString", L"\"" + quoted + L"\" /SILENT"},
                   {L"InstallDate", L"19650101"}});
        // The command has no quotes, a space inside the program's folder and an argument that is
        // itself a path, so the first space does not mark the end of the program.
        k.Program(P::Machine32, L"WiseApp", L"Wise App",
                  {{L"UninstallString", wise + L" " + m_files.Path(L"Wise App\\INSTALL.LOG")}});
        k.Program(P::Machine32, L"x}.KB1", L"Refused Update");
        // One key name in three places. The golden test expects the 32-bit machine key to be the
        // one found first.
        for (Place place : {P::Machine32, P::Machine64, P::User})
            k.Program(place, L"SharedTool", L"Shared Tool 1.0");

        // This date is written with dashes, unlike the eight digits of the other programs.
        k.Program(P::Machine64, kMsiCode, L"Msi Example 4.1",
                  {{L"UninstallString", std::wstring(L"MsiExec.exe /I") + kMsiCode}, {L"InstallDate", L"2023-02-03"}});
        k.Program(P::Machine64, L"KB2468871", L"Hotfix for Windows");
        k.Program(P::Machine64, L"KBExample", L"KB Example");
        k.Program(P::Machine64, L"KB0", L"Zero Patch");
        k.Program(P::Machine64, L"PlainTool_is1", L"Plain Tool", {{L"UninstallString", plain}});
        k.Program(P::Machine64, L"SysComp", L"Hidden Part");
        k.SetDword(P::Machine64, L"SysComp", L"SystemComponent", 1);
        k.Program(P::Machine64, L"EmptyName", L"");
        k.Program(P::Machine64, L"SecurityUpdate", L"Security Update for Example (KB123456)");
        // 255 characters is the longest key name the registry takes. The display name comes to 5 +
        // 1019 = 1024 characters.
        k.Program(P::Machine64, std::wstring(255, L'L'), L"Long " + std::wstring(1019, L'n'));

        k.Program(P::User, L"NsisApp", L"Nsis App",
                  {{L"DisplayVersion", L"1.0"}, {L"UninstallString", L"\"" + nsis + L"\""}});
        k.Program(P::User, L"NsisHuge", L"Nsis Huge", {{L"UninstallString", L"\"" + nsisHuge + L"\""}});
        k.Program(P::User, L"Viewer", L"Viewer v1.2");
        // The command names a file that is not created above, unlike those of the other programs
        // with an uninstaller.
        k.Program(P::User, L"MissingUninstaller", L"Missing Uninstaller",
                  {{L"UninstallString", L"\"" + m_files.Path(L"Gone\\uninst.exe") + L"\""}});
    }

    // Every call builds a new CSoftwareProducts on the same store folder, so a second scan in a
    // test starts from what the first one stored and shares nothing else with it. The key map,
    // folders and hook have to be set before the refresh, which is what uses them.
    std::vector<SoftwareProductRecord> Scan(const std::function<void(const RegKeyCandidate&)>& hook = {})
    {
        CSoftwareProducts products(m_store.Path().c_str());
        products.SetUninstallKeyMap(m_keys.Map());
        products.SetReferenceFolders(SandboxReferenceFolders(m_system));
        products.SetBuildHook(hook);
        products.RefreshSoftwareProductsSync();
        return products.CopyProducts();
    }

    // GoogleTest makes a new fixture object for each test, so keys, files and store do not carry
    // over from one test to the next.
    PlantedUninstallKeys m_keys;
    SandboxFolder m_system;
    SandboxFolder m_files;
    SandboxFolder m_store;
};

TEST_F(RegistryScanTest, FixtureKeysBecomeTheGoldenRecords)
{
    // Has to exist before the scan, as the checks below look for lines the scan writes.
    TestSupport::TraceLogWatch trace;
    const std::vector<SoftwareProductRecord> records = Scan();
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\scan-registry.txt", ScanLines(records, m_files.Path())));

    const std::wstring uninstall = kUninstallKeyPath;
    EXPECT_TRUE(trace.OwnLinesContain(L"SU ### Found RegKey: " + uninstall + L"\\KB2468871"));
    // The key is found but no refusal is traced for it, in contrast to the two keys checked next.
    EXPECT_FALSE(trace.OwnLinesContain(L"VerifyRegKey - " + uninstall + L"\\KB2468871"));
    EXPECT_TRUE(trace.OwnLinesContain(L"VerifyRegKey - " + uninstall + L"\\x}.KB1 - is KB"));
    EXPECT_TRUE(trace.OwnLinesContain(L"VerifyRegKey - " + uninstall + L"\\SysComp - SystemComponent"));
    EXPECT_TRUE(trace.OwnLinesContain(L"Problems with "));

    const SoftwareProductRecord* example = FindByKeyName(records, L"ExampleTool");
    ASSERT_NE(example, nullptr);
    // A fixed value, so a change in how the identity is derived shows up here. Such a change would
    // also stop new scans from matching records already stored.
    EXPECT_EQ(example->ProductKey, L"8f3917313c4575d19dada1fc1338b310");
    EXPECT_EQ(example->RegView, kAccessView32);
    EXPECT_EQ(example->Manufacturer, L"Example Works");
    EXPECT_EQ(example->VLatest, L"2.5.1");
    EXPECT_TRUE(example->Changed);
    const SoftwareProductRecord* shared = FindByKeyName(records, L"SharedTool");
    ASSERT_NE(shared, nullptr);
    // FindByKeyName returns the first match, so this also says which of the three places leads in
    // the list.
    EXPECT_EQ(shared->RegRoot, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(shared->RegView, kAccessView32);
}

// The first scan fills the store and its result is dropped. Between the scans the key gets a new
// command, version and name, and the second result shows which fields follow the registry:
// VInstalled moves from 2.5 to 2.6, while the command and VLatest stay as stored.
TEST_F(RegistryScanTest, StoredRecordsKeepTheirCommandsAndTellWhatChanged)
{
    Scan();
    m_keys.Set(Place::Machine32, L"ExampleTool", L"UninstallString", L"C:\\Elsewhere\\uninst.exe");
    m_keys.Set(Place::Machine32, L"ExampleTool", L"DisplayVersion", L"2.6");
    m_keys.Set(Place::Machine32, L"ExampleTool", L"DisplayName", L"Example Tool");
    const std::vector<SoftwareProductRecord> records = Scan();
    const SoftwareProductRecord* example = FindByKeyName(records, L"ExampleTool");
    ASSERT_NE(example, nullptr);
    EXPECT_EQ(example->UninstCmd.find(L"Elsewhere"), std::wstring::npos);
    EXPECT_EQ(example->VInstalled, L"2.6");
    EXPECT_EQ(example->VLatest, L"2.5.1");
    EXPECT_TRUE(example->Changed);
    const SoftwareProductRecord* viewer = FindByKeyName(records, L"Viewer");
    ASSERT_NE(viewer, nullptr);
    // Viewer's key was not touched between the scans, so the mark it would carry as a new record
    // must be gone.
    EXPECT_FALSE(viewer->Changed);
}

// Three scans share one store: the build of Viewer fails in the first, the second leaves Viewer
// out, and the third has it again.
TEST_F(RegistryScanTest, IgnoreMarkHoldsOneScanAfterAFailedBuild)
{
    // A build that throws stands for one that never ended: its mark stays.
    Scan([](const RegKeyCandidate& candidate) {
        // Only this key fails. Nothing in the test catches the exception, so the refresh has to
        // handle it and carry on; NsisApp from the same hive is checked for that.
        if (candidate.KeyName == L"Viewer")
            throw std::runtime_error("build failed");
    });
    m_keys.Set(Place::Machine64, L"EmptyName", L"DisplayName", L"Late Name");
    const std::vector<SoftwareProductRecord> second = Scan();
    EXPECT_EQ(FindByKeyName(second, L"Viewer"), nullptr);
    EXPECT_NE(FindByKeyName(second, L"EmptyName"), nullptr) << "a key without a name yet is tried again";
    EXPECT_NE(FindByKeyName(second, L"NsisApp"), nullptr);
    // The list returned by Scan lives only until the end of this statement, so the pointer may be
    // compared with null but not kept.
    EXPECT_NE(FindByKeyName(Scan(), L"Viewer"), nullptr);
}

// The count must equal the number of records a full scan of the same keys gives. Scan writes to
// the sandbox store, so a change in the default store file could only come from the count.
TEST_F(RegistryScanTest, CountKnownProductsLeavesTheStoreAlone)
{
    const std::wstring storeFile = CSoftwareProducts::DefaultStoreFolder() + kStoreFileName;
    const bool existed = GetFileAttributesW(storeFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    // Read before the count runs, to have the bytes to compare with afterwards.
    const std::string before = existed ? TestSupport::ReadWholeFile(storeFile) : std::string();

    EXPECT_EQ(CSoftwareProducts::CountKnownProducts(m_keys.Map()), static_cast<int>(Scan().size()));
    // Covers both directions: a store that was absent must not be created, and one that was there
    // must not be removed.
    EXPECT_EQ(GetFileAttributesW(storeFile.c_str()) != INVALID_FILE_ATTRIBUTES, existed);
    if (existed)
    {
        EXPECT_EQ(TestSupport::ReadWholeFile(storeFile), before);
    }
}
} // namespace
