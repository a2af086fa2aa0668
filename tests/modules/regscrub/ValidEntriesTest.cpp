// Valid entries that look like problems at first sight, each planted beside a
// true problem of the same category: a clean deletes the true problems (after
// exporting them) and leaves every valid entry exactly as it was.
#include "modules/regscrub/categories/ScanCategories.h"
#include "tests/modules/regscrub/ScanSandbox.h"

#include "tests/modules/regscrub/backup/RegistrySnapshot.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <map>

using regscrub::ModeClean;
using regscrub::ModeScan;
using regscrub::ScanCategories;
using TestSupport::ReadWholeFile;
using namespace regscrub_test;

namespace
{

// Joins with exactly one backslash, so neither part may bring its own at the seam.
// Key(kComponents, L"COMPLIST01") is the components root, a backslash and COMPLIST01, still
// relative to the sandbox.
const auto Key = [](const wchar_t* root, const std::wstring& rest) { return std::wstring(root) + L"\\" + rest; };

// An entry that must survive the clean; why is printed when it does not.
struct ValidEntry
{
    const char* why;
    PlantedProblem entry;
};

// An entry that the scan must count and the clean must delete and export.
struct TrueProblem
{
    // Index into both ScanCategories and the seven counters of the clean test, so it has to stay
    // within 0 to 6.
    size_t category;
    PlantedProblem entry;
};

// Returns the text of an export without its two-byte byte-order mark. Content shorter than the
// mark gives an empty string, in which the later search for a section simply fails.
std::wstring ReadExport(const std::wstring& path)
{
    const std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 2)
    {
        return {};
    }
    // The division drops an odd last byte, so no half character is read.
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / sizeof(wchar_t));
}

class ValidEntriesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The list starts with its byte-order mark directly before the section line.
        const std::wstring root = L"HKEY_CURRENT_USER\\" + sandbox.registry.Path() + L"\\";
        // Four protected entries, one per line: the whole 32-bit shared DLL key, the
        // InprocServer32 key of class C1, the component COMPLIST01, and only the value PRODUCTY of
        // COMPVAL002, written as a quoted key and value name. The escape \xFEFF ends at the
        // bracket because that is no hex digit.
        const std::wstring list = L"\xFEFF[RegList]\r\n" + root + std::wstring(kSharedDlls32) + L"\r\n" + root +
                                  Key(kMachineClsid, L"{00000000-0000-0000-0000-0000000000C1}\\InprocServer32") +
                                  L"\r\n" + root + Key(kComponents, L"COMPLIST01") + L"\r\n\"" + root +
                                  Key(kComponents, L"COMPVAL002") + L"\",\"PRODUCTY\"\r\n";
        // Written before InitEngine, since the entry count is checked right after it. The content
        // is the raw UTF-16 bytes without a terminator.
        sandbox.userContent.Create(
            L"RegCleanerDll\\BlackList.cfg",
            std::string(reinterpret_cast<const char*>(list.data()), list.size() * sizeof(wchar_t)));
        ASSERT_TRUE(sandbox.InitEngine());
        // One entry for each line of the list. A list read only in part would leave some valid
        // entries unprotected; the assertion stops here, before anything is planted, and the test
        // body does not run.
        ASSERT_EQ(sandbox.engine.BlackList().GetEntryCount(), 4);
        Plant();
    }

    // Plants the entries and records each one in problems or valid. An empty value name stands for
    // the whole key, a filled one for that single value. Both tests start from a fresh planting,
    // because the fixture is built anew for each of them.
    void Plant()
    {
        ScanSandbox& s = sandbox;
        const std::wstring app = s.Present(L"live\\app.exe");
        const std::wstring dll = s.Present(L"live\\server.dll");
        // The tail must be two hex digits: ten zeros stand before it in the last group, which
        // needs twelve. clsid(L"C1") is then exactly the class whose InprocServer32 the list
        // names.
        const auto clsid = [](const wchar_t* tail) {
            return Key(kMachineClsid, std::wstring(L"{00000000-0000-0000-0000-0000000000") + tail + L"}");
        };

        // Uninstall: a gone uninstaller; one behind a directory link, one
        // in a per-user folder named by a machine row.
        s.SetString(Key(kUninstall, L"GoneApp"), L"UninstallString", s.Missing(L"gone\\unins.exe"));
        s.SetString(Key(kUninstall, L"LinkedApp"), L"UninstallString", LinkedMissing() + L"\\unins000.exe /S");
        // Stored as REG_EXPAND_SZ because it holds a variable. The folder differs for each user,
        // so a file missing for the current user proves nothing about a machine row.
        s.SetString(Key(kUninstall, L"UserApp"), L"UninstallString", L"%APPDATA%\\zzgone\\unins000.exe", REG_EXPAND_SZ);
        problems.push_back({0, {Key(kUninstall, L"GoneApp"), L""}});
        valid.push_back({"link on the way", {Key(kUninstall, L"LinkedApp"), L""}});
        valid.push_back({"per-user variable, machine row", {Key(kUninstall, L"UserApp"), L""}});

        // Shared DLLs: the 32-bit key is listed, which protects its values.
        s.SetDword(kSharedDlls, s.Missing(L"gone\\a.dll").c_str(), 1);
        // Here the path is the name of the value, and the data is only a number. Both files are
        // missing, so the listed key is the only difference between this value and the one before
        // it.
        s.SetDword(kSharedDlls32, s.Missing(L"gone\\b.dll").c_str(), 1);
        problems.push_back({1, {kSharedDlls, s.Missing(L"gone\\a.dll")}});
        valid.push_back({"listed key, its value", {kSharedDlls32, s.Missing(L"gone\\b.dll")}});

        // File types: perceived types Windows writes; a content type whose
        // handler is registered for the machine only.
        s.SetString(Key(kUserClasses, L".zzgone"), nullptr, L"NoSuchProgId.1");
        s.SetString(Key(kMachineClasses, L".zzimage"), L"PerceivedType", L"image");
        s.SetString(Key(kMachineClasses, L".zzgame"), L"PerceivedType", L"gamemedia");
        s.SetString(Key(kMachineClasses, L".zzmime"), L"Content Type", L"application/x-zzvalid");
        // The lookup runs from .zzmime over its content type to this entry, then to class D1 and
        // its server. No step of the chain is planted under the user's classes.
        s.SetString(Key(kMachineClasses, L"MIME\\Database\\Content Type\\application/x-zzvalid"), L"CLSID",
                    L"{00000000-0000-0000-0000-0000000000D1}");
        // The server of D1 is a file that is present, so the class is no problem itself and can
        // serve as the target of the content type above and of AutoTreatAs below.
        s.SetString(clsid(L"D1") + L"\\InprocServer32", nullptr, dll);
        problems.push_back({2, {Key(kUserClasses, L".zzgone"), L""}});
        valid.push_back({"perceived type image", {Key(kMachineClasses, L".zzimage"), L""}});
        valid.push_back({"perceived type gamemedia", {Key(kMachineClasses, L".zzgame"), L""}});
        valid.push_back({"machine handler of a content type", {Key(kMachineClasses, L".zzmime"), L""}});

        // Installer components: a listed component, a listed value of a
        // component whose other value is gone, a per-user folder in a machine row.
        s.SetString(Key(kComponents, L"ALONE00001"), L"PRODUCTA", s.Missing(L"gone\\c1.dll"));
        s.SetString(Key(kComponents, L"COMPLIST01"), L"PRODUCTB", s.Missing(L"gone\\c2.dll"));
        // Both files of this component are missing, but PRODUCTY is listed. The key therefore has
        // to stay and only PRODUCTX goes, while ALONE00001, with a single value, is reported as a
        // whole key.
        s.SetString(Key(kComponents, L"COMPVAL002"), L"PRODUCTX", s.Missing(L"gone\\c3.dll"));
        s.SetString(Key(kComponents, L"COMPVAL002"), L"PRODUCTY", s.Missing(L"gone\\c4.dll"));
        s.SetString(Key(kComponents, L"COMPUSER03"), L"PRODUCTU", L"%LOCALAPPDATA%\\zzgone\\c5.dll", REG_EXPAND_SZ);
        problems.push_back({5, {Key(kComponents, L"ALONE00001"), L""}});
        problems.push_back({5, {Key(kComponents, L"COMPVAL002"), L"PRODUCTX"}});
        valid.push_back({"listed component", {Key(kComponents, L"COMPLIST01"), L""}});
        valid.push_back({"listed value keeps its component", {Key(kComponents, L"COMPVAL002"), L"PRODUCTY"}});
        valid.push_back({"per-user variable in a component", {Key(kComponents, L"COMPUSER03"), L""}});

        // COM classes with a gone in-process server but another way to run.
        const std::wstring gone = s.Missing(L"gone\\inproc.dll");
        // All seven classes share the same missing server. C0 gets nothing else and is the true
        // problem, C1 is held by the list, and A1 to A5 each get another way to run below. A6 is
        // not in this loop because its own server path holds a variable.
        for (const wchar_t* tail : {L"C0", L"C1", L"A1", L"A2", L"A3", L"A4", L"A5"})
        {
            s.SetString(clsid(tail) + L"\\InprocServer32", nullptr, gone);
        }
        // The class only names the AppID; the service that keeps it valid stands in the AppID key,
        // so the check has to follow the reference.
        s.SetString(clsid(L"A1"), L"AppID", L"{00000000-0000-0000-0000-0000000000E1}");
        s.SetString(Key(kMachineClasses, L"AppID\\{00000000-0000-0000-0000-0000000000E1}"), L"LocalService",
                    L"ZzService");
        s.SetString(clsid(L"A2"), L"AppID", L"{00000000-0000-0000-0000-0000000000E2}");
        s.SetString(Key(kMachineClasses, L"AppID\\{00000000-0000-0000-0000-0000000000E2}"), L"RemoteServerName",
                    L"zzserver");
        s.SetString(clsid(L"A3") + L"\\LocalServer32", nullptr, s.Missing(L"gone\\local.exe"));
        // The default value of this LocalServer32 names a missing file, so only ServerExecutable,
        // which names a present one, keeps the class.
        s.SetString(clsid(L"A3") + L"\\LocalServer32", L"ServerExecutable", app);
        // The key exists but has no default value, so there is no command whose file could be
        // proved missing.
        s.SetString(clsid(L"A4") + L"\\LocalServer32", L"ThreadingModel", L"Both");
        s.SetString(clsid(L"A5") + L"\\AutoTreatAs", nullptr, L"{00000000-0000-0000-0000-0000000000D1}");
        s.SetString(clsid(L"A6") + L"\\InprocServer32", nullptr, L"%TEMP%\\zzgone\\inproc.dll", REG_EXPAND_SZ);
        problems.push_back({6, {clsid(L"C0"), L""}});
        valid.push_back({"listed InprocServer32 keeps its class", {clsid(L"C1"), L""}});
        valid.push_back({"AppID with a local service", {clsid(L"A1"), L""}});
        valid.push_back({"AppID with a remote server", {clsid(L"A2"), L""}});
        valid.push_back({"LocalServer32 with ServerExecutable", {clsid(L"A3"), L""}});
        valid.push_back({"LocalServer32 without a command", {clsid(L"A4"), L""}});
        valid.push_back({"AutoTreatAs", {clsid(L"A5"), L""}});
        valid.push_back({"per-user variable in a class", {clsid(L"A6"), L""}});
    }

    // A path that does not exist behind the prefix's directory link to the
    // build folder (C:\Altivo): no proof of a miss, the link could lead anywhere.
    static std::wstring LinkedMissing() { return L"C:\\Altivo\\zz-absent-behind-link"; }

    // Takes the state of an entry for comparison before and after the clean: the tree below the
    // key, or just one value if the entry names one. A value that is gone gives an empty snapshot,
    // which differs from any taken while it was there.
    regbackup_test::RegistrySnapshot Snapshot(const PlantedProblem& entry) const
    {
        auto snapshot = regbackup_test::TakeSnapshot(HKEY_CURRENT_USER, sandbox.registry.Below(entry.key));
        if (!entry.value.empty())
        {
            // A value alone: its key may lose other values.
            const auto values = snapshot[L""];
            // The values were copied out before this, since clearing the snapshot destroys the
            // originals.
            snapshot.clear();
            if (const auto found = values.find(entry.value); found != values.end())
            {
                snapshot[L""][entry.value] = found->second;
            }
        }
        return snapshot;
    }

    ScanSandbox sandbox;
    std::vector<TrueProblem> problems;
    std::vector<ValidEntry> valid;
};

} // namespace

TEST_F(ValidEntriesTest, CleanDeletesTheTrueProblemsWithTheirBackupAndLeavesEveryValidEntryAsItWas)
{
    // Without a real link here, LinkedApp would be a plain missing path and would no longer test
    // the case it was planted for.
    const DWORD link = GetFileAttributesW(L"C:\\Altivo");
    ASSERT_NE(link, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT) << "the prefix's C:\\Altivo is a directory link";

    // Filled in the order of valid, so before[i] belongs to valid[i] in the comparison at the end.
    std::vector<regbackup_test::RegistrySnapshot> before;
    for (const ValidEntry& entry : valid)
    {
        before.push_back(Snapshot(entry.entry));
        // An entry that was never planted would compare empty with empty later and pass unnoticed.
        ASSERT_FALSE(before.back().empty()) << entry.why;
    }
    // The six planted problems give 1, 1, 1, 0, 0, 2, 1; categories 3 and 4 must report zero.
    int perCategory[7] = {};
    for (const TrueProblem& problem : problems)
    {
        ++perCategory[problem.category];
    }

    sandbox.engine.mode = ModeScan;
    // Flushes first so that the file holds the latest lines. It is called only when an assertion
    // fails, as the streamed message is not evaluated otherwise.
    const auto log = [&] {
        sandbox.engine.Log().Flush();
        return ReadWholeFile(sandbox.engine.LogFile());
    };
    // The total has to match exactly: one valid entry reported by mistake makes it too high.
    ASSERT_EQ(sandbox.engine.RunRegCleaner(), static_cast<int>(problems.size())) << log();
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(sandbox.host.details.GetAdditional(i, -1, false), std::to_wstring(perCategory[i]))
            << Utf8(ScanCategories[i].name);
    }

    // The clean has to find the same number again, which also shows that the scan before it
    // deleted nothing.
    sandbox.engine.mode = ModeClean;
    EXPECT_EQ(sandbox.engine.RunRegCleaner(), static_cast<int>(problems.size())) << log();
    for (const TrueProblem& problem : problems)
    {
        EXPECT_FALSE(sandbox.Exists(problem.entry)) << Utf8(Describe(problem.entry));
        const std::wstring exported =
            ReadExport(sandbox.engine.BackupRunFolder() + L"\\" + ScanCategories[problem.category].name + L".reg");
        // The closing bracket belongs to the search text: without it, the section of a subkey
        // would match too.
        const std::wstring section = L"[HKEY_CURRENT_USER\\" + sandbox.EnginePath(problem.entry.key) + L"]";
        EXPECT_NE(exported.find(section), std::wstring::npos) << Utf8(Describe(problem.entry));
    }
    for (size_t i = 0; i < valid.size(); ++i)
    {
        const auto after = Snapshot(valid[i].entry);
        EXPECT_EQ(after, before[i]) << valid[i].why;
        // The comparison above only says that something changed; this names each difference.
        for (const std::string& difference : regbackup_test::Differences(before[i], after))
        {
            ADD_FAILURE() << valid[i].why << ": " << difference;
        }
    }
}

// The tree delete itself refuses a tree with a listed entry inside, whoever asks.
TEST_F(ValidEntriesTest, TreeDeleteLeavesATreeWithAListedEntryInside)
{
    // The listed entry is the InprocServer32 key below this class, not the class itself, so the
    // delete has to look inside the tree before it removes anything.
    const std::wstring listedClass = sandbox.EnginePath(Key(kMachineClsid, L"{00000000-0000-0000-0000-0000000000C1}"));
    EXPECT_FALSE(sandbox.engine.DeleteKeyTree(HKEY_CURRENT_USER, listedClass.c_str(), sandbox.engine.ReadRights()));
    EXPECT_TRUE(sandbox.KeyExists(Key(kMachineClsid, L"{00000000-0000-0000-0000-0000000000C1}\\InprocServer32")));
    // C0 is planted with the same missing server but is not listed. Its deletion shows that the
    // refusal above came from the list and not from rights or a wrong path.
    const std::wstring plainClass = sandbox.EnginePath(Key(kMachineClsid, L"{00000000-0000-0000-0000-0000000000C0}"));
    EXPECT_TRUE(sandbox.engine.DeleteKeyTree(HKEY_CURRENT_USER, plainClass.c_str(), sandbox.engine.ReadRights()));
}
