#include "tests/modules/junksweep/JunkTree.h"

#include "modules/common/paths/ProtectedPaths.h"
#include "modules/junksweep/data/ExclusionPattern.h"
#include "modules/junksweep/data/PendingDeletions.h"
#include "modules/junksweep/data/TrashFilesData.h"

#include "foundation/system/FolderTools.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <cwctype>

using namespace JunkTest;
using namespace junksweep;
using namespace paths;

namespace
{
class RecordingHost final : public ITrashFilesProgressHost
{
  public:
    void OnProgress(double value) override { progress.push_back(value); }
    void OnReportLine(const std::wstring& text) override { lines.push_back(text); }

    std::vector<double> progress;
    std::vector<std::wstring> lines;
};

// Sets %JUNK_SPELLING%, the one folder of the "spelling" fixture, while it lasts.
class SpellingGuard
{
  public:
    explicit SpellingGuard(const std::wstring& spelling)
    {
        SetEnvironmentVariableW(L"JUNK_SPELLING", spelling.c_str());
    }
    ~SpellingGuard() { SetEnvironmentVariableW(L"JUNK_SPELLING", nullptr); }
    SpellingGuard(const SpellingGuard&) = delete;
    SpellingGuard& operator=(const SpellingGuard&) = delete;
};

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? WithBackslash(path)
                                                                                          : std::wstring();
}

std::wstring ShortName(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(shortPath, length);
}

// The ways one folder ("...\\") can be written that Windows opens as that
// folder: its short name as the disk gives it, "." and ".." steps, the
// "\\\\?\\" prefix, a trailing dot or blank on its last name, another case.
std::vector<std::wstring> SpellingsOf(const std::wstring& folder, const std::wstring& shortName)
{
    std::wstring upper = folder;
    std::transform(upper.begin(), upper.end(), upper.begin(), towupper);
    std::vector<std::wstring> spellings = {shortName, folder + L".\\", folder + L"sec\\..\\", L"\\\\?\\" + folder,
                                           upper};
    if (folder.size() > 3) // a drive root has no name to add a dot or a blank to
    {
        const std::wstring bare = folder.substr(0, folder.size() - 1);
        spellings.push_back(bare + L".\\");
        spellings.push_back(bare + L" \\");
    }
    spellings.erase(
        std::remove_if(spellings.begin(), spellings.end(),
                       [&](const std::wstring& spelling) { return spelling.empty() || spelling == folder; }),
        spellings.end());
    return spellings;
}

std::wstring ParentOf(const std::wstring& folder)
{
    const size_t slash = folder.find_last_of(L'\\', folder.size() - 2);
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// Our company's folder and the product's user content folder below the common
// application data folder, as an installation makes them; only what this
// object made is removed again.
class OwnDataFolder
{
  public:
    OwnDataFolder()
        : m_company(ShellFolder(CSIDL_COMMON_APPDATA) + L"Corvanti\\"), m_folder(m_company + L"Altivo\\"),
          m_madeCompany(CreateDirectoryW(m_company.c_str(), nullptr) != FALSE),
          m_madeFolder(CreateDirectoryW(m_folder.c_str(), nullptr) != FALSE)
    {
    }
    ~OwnDataFolder()
    {
        if (m_madeFolder)
            RemoveDirectoryW(m_folder.c_str());
        if (m_madeCompany)
            RemoveDirectoryW(m_company.c_str());
    }
    OwnDataFolder(const OwnDataFolder&) = delete;
    OwnDataFolder& operator=(const OwnDataFolder&) = delete;

    [[nodiscard]] const std::wstring& Company() const { return m_company; }
    [[nodiscard]] const std::wstring& Folder() const { return m_folder; }

  private:
    std::wstring m_company;
    std::wstring m_folder;
    bool m_madeCompany;
    bool m_madeFolder;
};

JunkSystem TwoDrives()
{
    JunkSystem system;
    system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\", L"D:\\"}; };
    return system;
}
} // namespace

TEST(JunkPendingTest, OnlySourcesWithAnEmptyTargetFromTheDriveOn)
{
    static constexpr wchar_t kValue[] = L"\\??\\C:\\Temp\\Gone.TMP\0\0"
                                        L"\\??\\C:\\moved.txt\0\\??\\C:\\new.txt\0"
                                        L"D:\\plain.log\0\0"
                                        L":odd\0\0"
                                        L"\0";
    const std::wstring value(kValue, sizeof(kValue) / sizeof(wchar_t) - 1);
    const std::vector<std::wstring> expected = {L"c:\\temp\\gone.tmp", L"d:\\plain.log"};
    EXPECT_EQ(ParsePendingDeletions(value), expected);
    EXPECT_TRUE(ParsePendingDeletions(std::wstring()).empty());
}

// The enciphered fixture gives exact categories, sizes and files: nested sizes
// add up, empty categories vanish, blacklisted and pending files never show,
// links are neither entered nor followed, and protected roots are refused.
TEST(JunkScannerTest, FixtureGivesTheGoldenCategories)
{
    JunkTree tree;
    PendingOperationsGuard pending;
    SystemGuard drives(TwoDrives());
    tree.Add(L"Temp\\a.tmp", 10);
    tree.Add(L"Temp\\sub\\b.tmp", 20);
    tree.Add(L"Temp\\sub\\deeper\\c.dat", 30);
    tree.Add(L"Temp\\KEEP.me", 5);
    tree.Add(L"Temp\\KeepDir\\x.tmp", 6);
    const std::wstring pendingFile = tree.Add(L"Temp\\pending.tmp", 7);
    ASSERT_TRUE(MoveFileExW(pendingFile.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    tree.Add(L"Logs\\one.log", 100);
    tree.Add(L"Logs\\two.txt", 11);
    tree.Add(L"Logs\\old\\2019.log", 200);
    tree.Add(L"Ext\\a.tmp", 1);
    tree.Add(L"Ext\\sub.tmp\\b.tmp", 2);
    tree.Add(L"Ext\\sub\\c.tmp", 4);
    tree.Add(L"dumps\\crash.dmp", 50);
    tree.Add(L"dumps\\mini01.dmp", 60);
    TestSupport::SandboxFolder allDrives(kFixtureRoot);
    const std::wstring allDrivesFile = std::wstring(kFixtureRoot) + L"alldrives.tmp";
    ASSERT_TRUE(CopyFileW(tree.Add(L"alldrives-source", 3).c_str(), allDrivesFile.c_str(), FALSE));

    TestSupport::TraceLogWatch trace;
    RecordingHost host;
    CTrashFilesData data;
    data.SetDataFilePath(FixtureDataFile(L"scan"));
    data.SetProgressHost(&host);
    const std::string dump = DumpCategories(data.GetCategories(), tree);
    DeleteFileW(allDrivesFile.c_str());

    EXPECT_TRUE(MatchesGolden(L"junksweep\\scan.txt", dump)) << dump;
    const std::vector<double> expectedProgress = {0.0, 1.0 / 7, 2.0 / 7, 3.0 / 7, 4.0 / 7, 5.0 / 7, 6.0 / 7};
    ASSERT_EQ(host.progress.size(), expectedProgress.size());
    for (size_t i = 0; i < expectedProgress.size(); ++i)
        EXPECT_DOUBLE_EQ(host.progress[i], expectedProgress[i]);
    EXPECT_TRUE(trace.Contains(L"Trashfiles - Error missing category id"));
    EXPECT_TRUE(trace.Contains(L"TrashFiles: refused recursive item at C:\\"));
    EXPECT_TRUE(trace.Contains(L"TrashFiles: refused item through a link C:\\junk-fixture\\links\\dirlink\\"));
    // A rule that lists files of a protected folder itself is accepted, and kept in view.
    EXPECT_TRUE(trace.Contains(L"TrashFiles: item ") && trace.Contains(L" lists files of the protected folder "))
        << trace.NewText();
}

// Every check walks the disk again; the records of one walk stay until the next.
TEST(JunkScannerTest, RescanSeesNewFilesAndGetCategoriesKeepsTheLastScan)
{
    JunkTree tree;
    CTrashFilesData data;
    data.SetDataFilePath(FixtureDataFile(L"scan"));
    // The linked file decoy keeps "tempfiles" listed.
    tree.Add(L"dumps\\crash.dmp", 50);
    ASSERT_EQ(data.GetCategories().size(), 2u);
    tree.Add(L"Logs\\one.log", 100);
    EXPECT_EQ(data.GetCategories().size(), 2u);
    ASSERT_EQ(data.Rescan().size(), 3u);
    EXPECT_EQ(data.GetCategories()[1].identifier, L"logs");
}

// A rescan writes over the records of the last one: fewer files, more, longer
// paths, a category that empties and one that comes back list exactly what a
// fresh scan of the same tree lists.
TEST(JunkScannerTest, ARescanOfAChangedTreeListsWhatAFreshScanLists)
{
    JunkTree tree;
    tree.Add(L"Temp\\a.tmp", 10);
    const std::wstring gone = tree.Add(L"Temp\\sub\\b.tmp", 20);
    const std::wstring oldLog = tree.Add(L"Logs\\old\\2019.log", 200);
    tree.Add(L"dumps\\crash.dmp", 50);
    CTrashFilesData data;
    data.SetDataFilePath(FixtureDataFile(L"scan"));
    const std::string first = DumpCategories(data.GetCategories(), tree);
    ASSERT_NE(first.find("2019.log"), std::string::npos) << first;

    ASSERT_TRUE(DeleteFileW(gone.c_str()));
    ASSERT_TRUE(DeleteFileW(oldLog.c_str()));
    tree.Add(L"Temp\\a-name-longer-than-any-path-the-last-scan-found-here.tmp", 5);
    tree.Add(L"Ext\\new.tmp", 1);
    const std::string changed = DumpCategories(data.Rescan(), tree);
    CTrashFilesData fresh;
    fresh.SetDataFilePath(FixtureDataFile(L"scan"));
    EXPECT_EQ(changed, DumpCategories(fresh.GetCategories(), tree));
    EXPECT_EQ(changed.find("2019.log"), std::string::npos) << changed;

    tree.Add(L"Logs\\old\\2020.log", 3);
    const std::string back = DumpCategories(data.Rescan(), tree);
    EXPECT_EQ(back, DumpCategories(fresh.Rescan(), tree));
    EXPECT_NE(back.find("2020.log"), std::string::npos) << back;
}

// The exclusion list answers every entry as the wildcard rule answers it on
// the lowered path, whatever shortcut the entry's form allows.
TEST(JunkScannerTest, ExclusionEntriesAnswerAsTheWildcardRuleOnTheLoweredPath)
{
    const std::vector<std::wstring> patterns = {
        L"",      L"*",   L"**",    L"*.sys", L"*\\keep*", L"c:\\temp\\gone.tmp", L"c:\\temp*",      L"*\\ntuser.*",
        L"*a*b*", L"a?c", L"*.t?p", L"k*",    L"*k",       L"**\\x\\**",          L"*\u00e9t\u00e9*"};
    const std::vector<std::wstring> texts = {L"",
                                             L"C:\\Temp\\Gone.TMP",
                                             L"c:\\temp\\gone.tmpx",
                                             L"C:\\x\\KEEP.me",
                                             L"C:\\x\\Keeper\\a.sys",
                                             L"C:\\SYS",
                                             L"D:\\Users\\NTUSER.DAT",
                                             L"abc",
                                             L"aXc",
                                             L"K",
                                             L"Kk",
                                             L"C:\\x\\",
                                             L"C:\\\u00c9T\u00c9\\a.tmp",
                                             L".sys",
                                             L"ab"};
    for (const std::wstring& pattern : patterns)
    {
        const ExclusionPattern entry(pattern);
        for (const std::wstring& text : texts)
        {
            std::wstring lowered = text;
            for (wchar_t& c : lowered)
                c = LowerPathChar(c);
            EXPECT_EQ(entry.Matches(text), WildcardMatch(pattern.c_str(), lowered.c_str()) == 0)
                << std::string(pattern.begin(), pattern.end()) << " on " << std::string(text.begin(), text.end());
        }
    }
}

TEST(JunkScannerTest, LoadFailuresAreLoggedAndOnlyAMissingFileIsTriedAgain)
{
    JunkTree tree;
    tree.Add(L"dumps\\crash.dmp", 50);
    TestSupport::TraceLogWatch trace;

    CTrashFilesData missing;
    missing.SetDataFilePath(tree.Path(L"trashfiles.dat"));
    EXPECT_TRUE(missing.GetCategories().empty());
    EXPECT_TRUE(trace.Contains(L"TrashFiles: Error load data xml - not existing " + tree.Path(L"trashfiles.dat")));
    ASSERT_TRUE(CopyFileW(FixtureDataFile(L"scan").c_str(), tree.Path(L"trashfiles.dat").c_str(), FALSE));
    EXPECT_EQ(missing.GetCategories().size(), 2u);

    CTrashFilesData garbled;
    garbled.SetDataFilePath(tree.Add(L"garbled.dat", 64, '#'));
    EXPECT_TRUE(garbled.GetCategories().empty());
    EXPECT_TRUE(trace.Contains(L"TrashFiles: Error load data xml #"));
    ASSERT_TRUE(CopyFileW(FixtureDataFile(L"scan").c_str(), tree.Path(L"garbled.dat").c_str(), FALSE));
    EXPECT_TRUE(garbled.GetCategories().empty());
    EXPECT_TRUE(garbled.Rescan().empty());
}

// A recursive item rooted at a protected folder in any spelling is refused
// before anything of it is listed, with its log line; the decoy planted in the
// folder stays byte-identical.
TEST(JunkScannerTest, AProtectedFolderInAnySpellingIsRefusedAtScanTime)
{
    const OwnDataFolder ownData;
    wchar_t windows[MAX_PATH] = {};
    wchar_t system[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring folders[] = {
        L"C:\\",
        WithBackslash(windows),
        WithBackslash(system),
        ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILESX86),
        ShellFolder(CSIDL_PROGRAM_FILES_COMMON),
        ShellFolder(CSIDL_PROFILE),
        ShellFolder(CSIDL_SYSTEMX86),
        // The folder that holds the profiles, and every one above a folder
        // that holds other programs' or our own data.
        ParentOf(ShellFolder(CSIDL_PROFILE)),
        ShellFolder(CSIDL_COMMON_APPDATA),
        ownData.Company(),
        ownData.Folder(),
    };
    const std::string decoyBytes(17, 'd');
    const std::wstring decoyName = L"junk-spelling-decoy-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    for (const std::wstring& folder : folders)
    {
        ASSERT_FALSE(folder.empty());
        const std::wstring decoy = folder + decoyName;
        {
            const HANDLE file = CreateFileW(decoy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << decoy;
            DWORD written = 0;
            WriteFile(file, decoyBytes.data(), static_cast<DWORD>(decoyBytes.size()), &written, nullptr);
            CloseHandle(file);
        }
        const std::wstring shortName = ShortName(folder);
        if (folder.find(L' ') != std::wstring::npos)
        {
            EXPECT_NE(shortName, folder) << "the prefix gives no short name to compare";
        }
        std::vector<std::wstring> spellings = SpellingsOf(folder, shortName);
        // As a data file names the profiles' folder: %USERPROFILE%\..\.
        if (folder == ParentOf(ShellFolder(CSIDL_PROFILE)))
            spellings.push_back(ShellFolder(CSIDL_PROFILE) + L"..\\");
        for (const std::wstring& spelling : spellings)
        {
            const SpellingGuard guard(spelling);
            TestSupport::TraceLogWatch trace;
            CTrashFilesData data;
            data.SetDataFilePath(FixtureDataFile(L"spelling"));
            EXPECT_TRUE(data.GetCategories().empty()) << std::string(spelling.begin(), spelling.end());
            EXPECT_TRUE(trace.Contains(L"TrashFiles: refused recursive item at " + spelling + L" ("))
                << trace.NewText();
        }
        EXPECT_EQ(ReadBytes(decoy), decoyBytes) << std::string(decoy.begin(), decoy.end());
        DeleteFileW(decoy.c_str());
    }
}

// The refusal reaches every folder above a protected one and everything of
// ours, while the folders the shipped data file sweeps stay accepted.
TEST(JunkScannerTest, RootsAboveProtectedFoldersAndOurOwnDataAreRefused)
{
    const OwnDataFolder ownData;
    const std::wstring programData = CanonicalFolder(ShellFolder(CSIDL_COMMON_APPDATA)).path;
    const std::wstring appData = CanonicalFolder(ShellFolder(CSIDL_APPDATA)).path;
    const std::wstring local = CanonicalFolder(ShellFolder(CSIDL_LOCAL_APPDATA)).path;
    wchar_t windows[MAX_PATH] = {};
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring windowsFolder = CanonicalFolder(windows).path;
    ASSERT_FALSE(programData.empty());
    ASSERT_FALSE(appData.empty());
    ASSERT_FALSE(windowsFolder.empty());
    const struct
    {
        std::wstring folder;
        bool refused;
    } cases[] = {
        {ParentOf(CanonicalFolder(ShellFolder(CSIDL_PROFILE)).path), true},
        {programData, true},
        {programData + L"Corvanti\\", true},
        {programData + L"Corvanti\\Altivo\\", true},
        {programData + L"Corvanti\\Altivo\\Log\\", true},
        {appData + L"Corvanti\\Altivo\\", true},
        {ParentOf(appData), true}, // above the user's own company folder
        {CanonicalFolder(temp).path, false},
        {windowsFolder + L"Temp\\", false},
        {windowsFolder + L"SoftwareDistribution\\Download\\", false},
        {programData + L"Microsoft\\Windows\\WER\\ReportArchive\\", false},
        {local + L"CrashDumps\\", false},
        {programData + L"Corvantis\\", false},
    };
    for (const auto& c : cases)
    {
        ASSERT_GT(c.folder.size(), 3u);
        EXPECT_EQ(IsProtectedRecursiveRoot(c.folder), c.refused) << std::string(c.folder.begin(), c.folder.end());
    }
}

// An item whose folder lies below a link to a protected folder lists nothing:
// every one of its files would be refused by the deletion's final-path check,
// so none counts, and a resolve leaves the decoy behind the link as it was.
TEST(JunkScannerTest, AnItemBelowALinkToAProtectedFolderListsNothing)
{
    TestSupport::SandboxFolder protectedPlace(ShellFolder(CSIDL_COMMON_APPDATA));
    const std::string decoyBytes(548, 'p');
    const std::wstring decoy = protectedPlace.Create(L"cache\\big.tmp", decoyBytes);
    const std::wstring own = protectedPlace.Path();
    const std::wstring name = own.substr(ParentOf(own).size());
    const std::wstring throughLink = std::wstring(kProgramDataLink) + name + L"cache\\";
    ASSERT_TRUE(FileExists(throughLink + L"big.tmp")) << "the link fixture is missing";

    const SpellingGuard guard(throughLink);
    TestSupport::TraceLogWatch trace;
    CTrashFilesData data;
    data.SetDataFilePath(FixtureDataFile(L"spelling"));
    ASSERT_TRUE(data.GetCategories().empty()) << data.GetCategories()[0].size << " bytes listed";
    EXPECT_TRUE(trace.Contains(L"TrashFiles: refused item through a link " + throughLink + L" (it leads to "))
        << trace.NewText();
    EXPECT_FALSE(data.DeleteCategory(0, {}, L""));
    EXPECT_EQ(ReadBytes(decoy), decoyBytes);
}

// The same spellings of an ordinary folder list its files under the folder's
// one long name, and a resolve deletes them there: the final-path check meets
// the spelling the scan made, and the decoy beside the folder stays.
TEST(JunkScannerTest, AnOrdinaryFolderInAnySpellingIsListedAndResolvedUnderItsLongName)
{
    JunkTree tree;
    const std::wstring decoy = tree.Add(L"outside.tmp", 9, 'o');
    const std::wstring folder = tree.Path(L"Temporary Files\\");
    const std::wstring file = tree.Add(L"Temporary Files\\a.tmp", 10);
    // Only the folder's own name is shortened: the tree's folders may share a
    // short name with another test's (see SandboxFolder::ShortPath).
    const std::wstring shortFull = ShortName(folder);
    ASSERT_FALSE(shortFull.empty());
    const std::wstring shortOwn = shortFull.substr(shortFull.find_last_of(L'\\', shortFull.size() - 2) + 1);
    ASSERT_NE(shortOwn, L"Temporary Files\\");
    const std::wstring shortName = tree.Root() + shortOwn;

    for (const std::wstring& spelling : SpellingsOf(folder, shortName))
    {
        const std::string shown(spelling.begin(), spelling.end());
        tree.Add(L"Temporary Files\\a.tmp", 10);
        const SpellingGuard guard(spelling);
        CTrashFilesData data;
        data.SetDataFilePath(FixtureDataFile(L"spelling"));
        std::vector<TrashCategory>& categories = data.GetCategories();
        ASSERT_EQ(categories.size(), 1u) << shown;
        ASSERT_EQ(categories[0].items.size(), 1u) << shown;
        // Letters compare without case, as the file system names them.
        EXPECT_EQ(_wcsicmp(categories[0].items[0].path.c_str(), file.c_str()), 0) << shown;
        EXPECT_EQ(_wcsicmp(categories[0].items[0].Base().c_str(), folder.c_str()), 0) << shown;
        data.DeleteCategory(0, {}, L"");
        EXPECT_FALSE(FileExists(file)) << shown;
        EXPECT_EQ(ReadBytes(decoy), std::string(9, 'o')) << shown;
    }
}

// A folder that is not there holds no junk and costs no log line; a spelling
// that names no folder on a drive is refused with one.
TEST(JunkScannerTest, AMissingFolderIsSilentAndAFolderWithoutCanonicalFormIsRefused)
{
    JunkTree tree;
    {
        const SpellingGuard guard(tree.Path(L"absent\\"));
        TestSupport::TraceLogWatch trace;
        CTrashFilesData data;
        data.SetDataFilePath(FixtureDataFile(L"spelling"));
        EXPECT_TRUE(data.GetCategories().empty());
        EXPECT_FALSE(trace.Contains(L"absent")) << trace.NewText();
    }
    for (const wchar_t* spelling : {L"relative\\folder\\", L"\\\\.\\C:\\", L"C:\\...\\"})
    {
        const SpellingGuard guard(spelling);
        TestSupport::TraceLogWatch trace;
        CTrashFilesData data;
        data.SetDataFilePath(FixtureDataFile(L"spelling"));
        EXPECT_TRUE(data.GetCategories().empty());
        EXPECT_TRUE(trace.Contains(std::wstring(L"TrashFiles: refused item ") + spelling + L": no canonical form"))
            << trace.NewText();
    }
}
