// The registry scan's folder guesses on sandbox folders standing for the
// system's: the program folder, data folders, main program file, icon and
// size of each planted program (a golden file), the rules as tables, a linked
// decoy tree that must stay out, and a rescan on the saved store that probes
// no folder.
#include "modules/common/software/MainFileFacts.h"
#include "modules/common/software/ProductIcons.h"
#include "modules/common/software/ProgramFolders.h"
#include "modules/common/software/ScanText.h"
#include "modules/common/software/SoftwareProducts.h"

#include "foundation/system/FolderTools.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace software;
using namespace ScanTest;
using TestSupport::SandboxFolder;

namespace
{
// Lies outside the sandbox and is planted by no test here, so the tests only read it. Its links
// lead to decoys that a scan must not follow.
const std::wstring kLinkedSuite = L"C:\\softrefresh-fixture\\programs\\Launch Suite";
constexpr wchar_t kMsiCode[] = L"{22222222-3333-4444-5555-666666666666}";

std::wstring Probe(const wchar_t* name)
{
    return TestSupport::ProgramFolder() + L"fixtures\\softrefresh\\" + name;
}

// A failed assertion leaves only this helper, not the test that called it. FALSE lets the copy
// replace a file already at the target.
void CopyProbe(const wchar_t* probe, const std::wstring& target)
{
    ASSERT_TRUE(CopyFileW(Probe(probe).c_str(), target.c_str(), FALSE)) << Ascii(target);
}

// The bytes of a text as a version resource holds it.
std::string Utf16Bytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A path without a backslash comes back whole, and one ending in a backslash gives an empty name.
std::wstring FileName(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// GDI+ for the icons' PNG files, and %WINDIR% pointed at a sandbox folder for Windows Installer's icon cache.
class FolderScanTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        // Comes first, because no GDI+ image can be made or read before the library has started.
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
        m_folders = SandboxReferenceFolders(m_system);
        wchar_t windir[MAX_PATH] = {};
        // The real value is saved before it is replaced. The variable belongs to the whole
        // process, so TearDown must put it back for the tests that follow.
        GetEnvironmentVariableW(L"WINDIR", windir, MAX_PATH);
        m_windir = windir;
        SetEnvironmentVariableW(L"WINDIR", m_system.Path(L"Windows").c_str());
    }
    // Runs before the members are destroyed, so %WINDIR% no longer names the sandbox when that
    // folder is deleted. Bitmaps are locals of the test bodies and are gone before GDI+ shuts
    // down.
    void TearDown() override
    {
        SetEnvironmentVariableW(L"WINDIR", m_windir.c_str());
        Gdiplus::GdiplusShutdown(m_gdiplus);
    }

    // Plants one program for each route by which the scan can find a folder, an icon or a size.
    // Files come first, then the uninstall keys that refer to them; the tests must call this
    // before their first refresh.
    void PlantPrograms()
    {
        const ReferenceFolders& f = m_folders;
        // Create returns the full path, which then serves as the target of the copy.
        CopyProbe(L"scan_probe64.exe", m_system.Create(L"Program Files\\Probe Tool\\Probe Tool.exe"));
        m_system.Create(L"Program Files\\Probe Tool\\data\\notes.txt", std::string(1000, 'n'));
        m_system.Create(L"ProgramData\\Probe Tool\\settings.dat", "s");
        // Written without the blank in "Probe Tool", so this data folder can be found only by a
        // looser comparison of names.
        m_system.CreateFolder(L"AppData\\Roaming\\ProbeTool");
        CopyProbe(L"scan_probe32.exe",
                  m_system.Create(L"Program Files (x86)\\Probe Makers\\Probe Tool 32\\ProbeTool32.exe"));
        CopyProbe(L"alpha_probe.exe", m_system.Create(L"Program Files\\Alpha App\\Alpha App.exe"));
        CopyProbe(L"alpha_probe.exe",
                  m_system.Create(std::wstring(L"Windows\\Installer\\") + kMsiCode + L"\\cached.exe"));

        m_keys.Program(Place::Machine64, L"ProbeTool", L"Probe Tool",
                       {{L"InstallLocation", f.ProgramFiles + L"Probe Tool"}, {L"DisplayVersion", L"3.4"}});
        // The value counts kilobytes, so this key claims 1 KB while the folder holds a program and
        // a 1000-byte text. The 32-bit tool below claims 100000 KB, about 98 MB.
        m_keys.SetDword(Place::Machine64, L"ProbeTool", L"EstimatedSize", 1);
        // Has neither an install location nor an icon; the display name and the publisher are all
        // that can lead to the folder "Probe Makers\Probe Tool 32".
        m_keys.Program(Place::Machine32, L"ProbeTool32", L"Probe Tool 32", {{L"Publisher", L"Probe Makers"}});
        m_keys.SetDword(Place::Machine32, L"ProbeTool32", L"EstimatedSize", 100000);
        // Gives its folder only through Inno Setup's own value, and its icon value names the
        // uninstaller instead of the program.
        m_keys.Program(
            Place::User, L"LaunchSuite_is1", L"Launch Suite",
            {{L"Inno Setup: App Path", kLinkedSuite}, {L"DisplayIcon", L"\"" + kLinkedSuite + L"\\unins000.exe\",0"}});
        m_keys.Program(Place::Machine64, L"AlphaApp", L"Alpha App",
                       {{L"InstallLocation", f.ProgramFiles + L"Alpha App"},
                        {L"DisplayIcon", L"\"" + f.ProgramFiles + L"Alpha App\\Alpha App.exe\",0"}});
        // Has no icon value and no folder. The product code inside the uninstall commands is the
        // link to the cached file planted under Windows\Installer.
        m_keys.Program(Place::Machine64, kMsiCode, L"Msi Cached",
                       {{L"UninstallString", std::wstring(L"MsiExec.exe /X") + kMsiCode},
                        {L"QuietUninstallString", std::wstring(L"MsiExec.exe /qn /X") + kMsiCode}});
        m_keys.Program(Place::Machine32, L"MsRuntime", L"Microsoft Example Runtime",
                       {{L"Publisher", L"Microsoft Corporation"}});
        // A key with nothing but a display name, for which every guess has to cope with missing
        // values.
        m_keys.Program(Place::User, L"PlainThing", L"Plain Thing");
    }

    // Each call makes a new object on the same store folder, so a second one behaves like the
    // program after a restart. The key map and the folders must be set before the refresh, or the
    // scan would look at the real system.
    std::unique_ptr<CSoftwareProducts> Products()
    {
        auto products = std::make_unique<CSoftwareProducts>(m_store.Path().c_str());
        products->SetUninstallKeyMap(m_keys.Map());
        products->SetReferenceFolders(m_folders);
        return products;
    }

    // Writes one line per product for the comparison with the golden file. Anything that changes
    // from run to run has to be removed here, or the file would never match twice.
    std::string Lines(CSoftwareProducts& products)
    {
        std::wstring lines;
        for (const SoftwareProductRecord& r : products.CopyProducts())
        {
            // The sandbox has a new name in each run, so its path is replaced by a fixed mark.
            const auto mask = [&](const std::wstring& text) { return Masked(text, m_system.Path(), L"<system>\\"); };
            // Icons lie in the store folder, whose name also changes, so only the file name is
            // kept. The mark for no icon is left whole.
            const std::wstring icon = r.IconPath == kNoIcon ? r.IconPath : FileName(r.IconPath);
            lines += r.Name + L" | " + mask(r.Path) + L" | " + mask(r.CContent) + L" | " + mask(r.UContent) + L" | " +
                     mask(r.ExePath) + L" | " + std::to_wstring(r.ExeValue) + L" | " + icon + L" | " +
                     std::to_wstring(products.GetProductSize(r)) + L" | " + std::to_wstring(r.Bit) + L" | " +
                     r.Language + L" | " + r.Manufacturer + L" | " + std::to_wstring(r.UninstInfo) + L"\n";
        }
        return Utf8(lines);
    }

    ULONG_PTR m_gdiplus = 0;
    std::wstring m_windir;
    PlantedUninstallKeys m_keys;
    SandboxFolder m_system;
    // A member and not a local, so that all scans of one test share the store.
    SandboxFolder m_store;
    ReferenceFolders m_folders;
};

TEST_F(FolderScanTest, FixtureProgramsGetTheirFoldersFilesIconsAndSizes)
{
    PlantPrograms();
    std::unique_ptr<CSoftwareProducts> products = Products();
    // The synchronous form returns when the scan is done, so the records can be read at once.
    products->RefreshSoftwareProductsSync();
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\scan-files.txt", Lines(*products)));

    // The linked decoys would score highest and add their bytes: neither happened.
    const std::vector<SoftwareProductRecord> records = products->CopyProducts();
    // The result points into the vector, which therefore has to stay alive and unchanged while the
    // record is used.
    const SoftwareProductRecord* suite = FindByKeyName(records, L"LaunchSuite_is1");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite->ExePath, kLinkedSuite + L"\\App Launcher.exe");
    uint64_t own = 0;
    // These four are the suite's own files. The sum must equal them exactly, so even one decoy
    // counted through a link would show as a larger size.
    for (const wchar_t* file : {L"\\Start App.exe", L"\\App Launcher.exe", L"\\unins000.exe", L"\\bin\\helper.exe"})
        own += TestSupport::ReadWholeFile(kLinkedSuite + file).size();
    EXPECT_EQ(SumFolderSize(kLinkedSuite), own);
}

TEST_F(FolderScanTest, TheAlphaIconKeepsItsTransparentPixels)
{
    PlantPrograms();
    std::unique_ptr<CSoftwareProducts> products = Products();
    products->RefreshSoftwareProductsSync();
    const std::vector<SoftwareProductRecord> records = products->CopyProducts();
    const SoftwareProductRecord* alpha = FindByKeyName(records, L"AlphaApp");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(alpha->IconPath, kNoIcon);
    // The bitmap reads the saved PNG, not the icon in memory, so the check covers the whole way
    // through drawing and saving.
    Gdiplus::Bitmap png(alpha->IconPath.c_str());
    ASSERT_EQ(png.GetLastStatus(), Gdiplus::Ok);
    ASSERT_GE(png.GetWidth(), 32u);
    Gdiplus::Color corner;
    Gdiplus::Color middle;
    png.GetPixel(0, 0, &corner);
    png.GetPixel(png.GetWidth() / 2, png.GetHeight() / 2, &middle);
    // Zero is fully transparent and 255 fully opaque. An icon painted onto a solid background
    // would have an opaque corner, and one whose alpha was lost entirely would fail in the middle.
    EXPECT_EQ(corner.GetA(), 0);
    EXPECT_EQ(middle.GetA(), 255);
    // No temporary file may stay beside the finished icon.
    EXPECT_EQ(GetFileAttributesW((alpha->IconPath + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FolderScanTest, ARescanOnTheSavedStoreProbesNoFolderAndMarksOnlyRealChanges)
{
    PlantPrograms();
    std::vector<SoftwareProductRecord> first;
    {
        // The block destroys the first object before a second one is made on the same store; only
        // the copied records outlive it.
        std::unique_ptr<CSoftwareProducts> products = Products();
        products->RefreshSoftwareProductsSync();
        first = products->CopyProducts();
    }
    // One program's icon is gone from the store folder, the others stay.
    const SoftwareProductRecord* alphaBefore = FindByKeyName(first, L"AlphaApp");
    ASSERT_NE(alphaBefore, nullptr);
    // The rescan has to make this icon again from what the store kept.
    ASSERT_TRUE(DeleteFileW(alphaBefore->IconPath.c_str()));
    // Two values change in the same key. The version is a real change that must be marked, while
    // the new install location must not replace the folder already found.
    m_keys.Set(Place::Machine64, L"ProbeTool", L"DisplayVersion", L"3.5");
    m_keys.Set(Place::Machine64, L"ProbeTool", L"InstallLocation", L"C:\\Elsewhere");

    std::unique_ptr<CSoftwareProducts> again = Products();
    // The counter runs on for the whole process, so only the difference across the refresh says
    // anything.
    const uint64_t probes = CountFolderProbes();
    again->RefreshSoftwareProductsSync();
    EXPECT_EQ(CountFolderProbes(), probes);
    const std::vector<SoftwareProductRecord> records = again->CopyProducts();
    for (const SoftwareProductRecord& record : records)
        EXPECT_EQ(record.Changed, record.RegKey == L"ProbeTool") << Ascii(record.RegKey);
    const SoftwareProductRecord* probe = FindByKeyName(records, L"ProbeTool");
    ASSERT_NE(probe, nullptr);
    // Still the folder from the first scan, although the key now names C:\Elsewhere: the stored
    // folder wins over the registry.
    EXPECT_EQ(probe->Path, m_folders.ProgramFiles + L"Probe Tool\\");
    // Walks the earlier records, so a product lost in the rescan is noticed too. Each one keeps
    // its icon path, and the file must be there, including the one deleted above.
    for (const SoftwareProductRecord& before : first)
    {
        const SoftwareProductRecord* after = FindByKeyName(records, before.RegKey);
        ASSERT_NE(after, nullptr) << Ascii(before.RegKey);
        EXPECT_EQ(after->IconPath, before.IconPath) << Ascii(before.RegKey);
        if (after->IconPath != kNoIcon)
        {
            EXPECT_NE(GetFileAttributesW(after->IconPath.c_str()), INVALID_FILE_ATTRIBUTES) << Ascii(before.RegKey);
        }
    }
}

// A rescan takes a main program's version and bitness from the store while the
// file keeps its size and last write; a file changed in either is read again,
// and a store that kept nothing of the files has each read once, then kept.
TEST_F(FolderScanTest, ARescanReadsAMainProgramAgainOnlyWhenItChanged)
{
    PlantPrograms();
    const std::wstring exe = m_folders.ProgramFiles + L"Probe Tool\\Probe Tool.exe";
    // Does one complete scan with a new object on the shared store. It returns the version of
    // Probe Tool and passes out how many main files were read, counted as a difference of the
    // running total.
    const auto scan = [&](uint64_t& reads) {
        const uint64_t before = CountMainFileReads();
        std::unique_ptr<CSoftwareProducts> products = Products();
        products->RefreshSoftwareProductsSync();
        reads = CountMainFileReads() - before;
        const std::vector<SoftwareProductRecord> records = products->CopyProducts();
        const SoftwareProductRecord* probe = FindByKeyName(records, L"ProbeTool");
        // The word stands for a product that was not found, so that this cannot be confused with
        // an empty version.
        return probe == nullptr ? std::wstring(L"missing") : probe->VInstalled;
    };
    uint64_t freshReads = 0;
    uint64_t reads = 0;
    // The version comes from the file's own resource; the uninstall key says only 3.4.
    EXPECT_EQ(scan(freshReads), L"3.4.5.6");
    // With no reads here, the later comparisons with 0 and with this number would prove nothing.
    ASSERT_GT(freshReads, 0u);
    EXPECT_EQ(scan(reads), L"3.4.5.6");
    EXPECT_EQ(reads, 0u) << "nothing changed";

    // A store written before the files' facts were kept.
    const std::wstring store = m_store.Path(L"softwareproducts.log");
    std::string text = TestSupport::ReadWholeFile(store);
    std::string withoutFacts;
    for (size_t start = 0; start < text.size();)
    {
        // Takes the line with its newline. For a last line without one, find gives npos, min turns
        // that into size() - 1, and end becomes size(), which also ends the loop: in "a\nb" the
        // pieces end at 2 and 3.
        const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find("<ExeFacts>") == std::string::npos)
            withoutFacts += line;
        start = end;
    }
    // Makes sure that facts were really removed; otherwise the next scan would only repeat the one
    // before.
    ASSERT_LT(withoutFacts.size(), text.size());
    TestSupport::WriteWholeFile(store, withoutFacts);
    EXPECT_EQ(scan(reads), L"3.4.5.6");
    // As many reads as in the first scan: each main file is read once more, and the scan after
    // this one is back to none.
    EXPECT_EQ(reads, freshReads) << "a store without the facts";
    EXPECT_EQ(scan(reads), L"3.4.5.6");
    EXPECT_EQ(reads, 0u) << "the facts kept again";

    // The same size with another version and a later write.
    std::string bytes = TestSupport::ReadWholeFile(exe);
    const std::string from = Utf16Bytes(L"3.4.5.6");
    const std::string to = Utf16Bytes(L"3.4.5.9");
    const size_t size = bytes.size();
    // Both texts have the same length, so nothing in the file moves. Searching again from the same
    // place ends, because the new text does not contain the old one.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at))
        bytes.replace(at, from.size(), to);
    TestSupport::WriteWholeFile(exe, bytes);
    // An equal size leaves the time of the last write as the only sign of the change.
    ASSERT_EQ(TestSupport::ReadWholeFile(exe).size(), size);
    EXPECT_EQ(scan(reads), L"3.4.5.9");
    // One read and no more: the other main files are untouched and still come from the store.
    EXPECT_EQ(reads, 1u);

    // Another size, with no version resource at all: the key's version stands.
    TestSupport::WriteWholeFile(exe, "MZ");
    EXPECT_EQ(scan(reads), L"3.4");
    EXPECT_EQ(reads, 1u);
}

// Checks which folders may count as a program's own. The reference folders themselves are refused,
// since taking one as the program folder would draw in the files of many programs, while a folder
// below them is accepted even with a one-letter name.
TEST_F(FolderScanTest, ProgramFolderValidation)
{
    const ReferenceFolders& f = m_folders;
    m_system.CreateFolder(L"Program Files\\Tool");
    m_system.CreateFolder(L"Program Files\\A");
    m_system.CreateFolder(L"Program Files (x86)\\Tool32");
    m_system.CreateFolder(L"Temp\\ab");
    m_system.CreateFolder(L"AppData\\Roaming\\Maker\\Tool");
    // The second text is the cleaned folder, or empty for a refusal. Outer blanks are cut and a
    // doubled backslash becomes one, but a trailing backslash is kept where it was given.
    const struct
    {
        std::wstring text;
        std::wstring valid;
    } cases[] = {
        {f.ProgramFiles + L"Tool", f.ProgramFiles + L"Tool"},
        {L"  " + f.ProgramFiles + L"Tool\\ ", f.ProgramFiles + L"Tool\\"},
        {f.ProgramFiles + L"\\Tool", f.ProgramFiles + L"Tool"},
        {f.ProgramFiles + L"A", f.ProgramFiles + L"A"},
        {f.ProgramFiles32 + L"Tool32", f.ProgramFiles32 + L"Tool32"},
        {f.ProgramFiles + L"Missing", L""},
        {f.ProgramFiles + L"Tool\\tool.exe", L""},
        {f.ProgramFiles, L""},
        {f.ProgramFiles32, L""},
        {f.Windows, L""},
        {f.System, L""},
        {f.System32, L""},
        {f.System + L"msiexec.exe", L""},
        {f.CommonAppData, L""},
        {f.AppData, L""},
        {f.Temp, L""},
        {f.Temp + L"ab", f.Temp + L"ab"},
        {f.AppData + L"Maker\\Tool", f.AppData + L"Maker\\Tool"},
        {L"C:\\", L""},
        {L"C:\\ab", L""},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateProgramFolder(c.text, f), c.valid) << Ascii(c.text);
}

// A data folder repeats the program's path below another base: "Probe Makers\Probe Tool" under
// Program Files leads to the same two levels under ProgramData.
TEST_F(FolderScanTest, DataFoldersAreFoundByWalkingThePathDown)
{
    const ReferenceFolders& f = m_folders;
    m_system.CreateFolder(L"ProgramData\\Probe Makers\\Probe Tool");
    m_system.CreateFolder(L"ProgramData\\ToolData\\Cache");
    m_system.CreateFolder(L"AppData\\Roaming\\Nothing");
    // "Tool Data" finds "ToolData", so blanks do not have to agree. "Other" has no counterpart in
    // the base, and an empty program path finds nothing.
    const struct
    {
        std::wstring path;
        std::wstring base;
        std::wstring found;
    } cases[] = {
        {f.ProgramFiles + L"Probe Makers\\Probe Tool\\", f.CommonAppData,
         f.CommonAppData + L"Probe Makers\\Probe Tool\\"},
        {f.ProgramFiles + L"Tool Data\\Cache\\", f.CommonAppData, f.CommonAppData + L"ToolData\\Cache\\"},
        // The walk reaches the base folder itself: no data folder.
        {f.ProgramFiles + L"Other\\", f.CommonAppData, L""},
        {f.ProgramFiles + L"Nothing\\", f.AppData, f.AppData + L"Nothing\\"},
        {L"", f.AppData, L""},
    };
    for (const auto& c : cases)
    {
        SoftwareProductRecord record;
        record.Path = c.path;
        EXPECT_EQ(FindDataFolder(record, c.base, f), c.found) << Ascii(c.path);
    }

    // The base itself, or what holds it, is never a data folder: not through "."
    // or "..", nor when the base lies below another reference folder than itself,
    // as the system account's AppData lies below the Windows folder.
    ReferenceFolders system = f;
    // Works on a copy, so the fixture's own folders stay as they were. AppData now lies below
    // Windows, and the walk up from it meets another reference folder before it is through.
    system.Windows = m_system.CreateFolder(L"Windows");
    system.AppData = m_system.CreateFolder(L"Windows\\System32\\config\\systemprofile\\AppData\\Roaming");
    // A "." leads to the folder itself and ".." to its parent, so either could otherwise make the
    // base look like a match below itself.
    for (const std::wstring& path :
         {f.ProgramFiles + L"Other\\", f.ProgramFiles + L"Other\\.\\", f.ProgramFiles + L"Other\\..\\"})
    {
        SoftwareProductRecord walked;
        walked.Path = path;
        EXPECT_EQ(FindDataFolder(walked, system.AppData, system), L"") << Ascii(path);
        EXPECT_EQ(FindDataFolder(walked, f.AppData, f), L"") << Ascii(path);
    }

    // Below a base whose matching folder is a directory link: the link is no data folder.
    ReferenceFolders linked = f;
    linked.CommonAppData = L"C:\\softrefresh-fixture\\programs\\";
    SoftwareProductRecord record;
    record.Path = f.ProgramFiles + L"Launch Suite\\Linked\\";
    // Proves that the link is there and can be opened. Without it, the empty result below could
    // just mean that the folder is missing.
    ASSERT_TRUE(ProbeFolder(kLinkedSuite + L"\\Linked\\"));
    EXPECT_EQ(FindDataFolder(record, linked.CommonAppData, linked), L"");
}

// Scores run from 0 to 100, and the titles and names are passed in capitals.
TEST_F(FolderScanTest, MainProgramFileScores)
{
    const struct
    {
        const wchar_t* title;
        const wchar_t* name;
        const wchar_t* icon;
        double score;
    } cases[] = {
        {L"PROBE TOOL", L"PROBE TOOL", L"PROBE TOOL", 100.0},
        {L"PROBE", L"PROBE TOOL", L"", 50.0},
        {L"PROBE", L"PROBE TOOL", L"C:\\APP\\PROBE.EXE", 75.0},
        {L"START", L"PROBE TOOL", L"", 60.0},
        {L"APP LAUNCHER", L"LAUNCH SUITE", L"", 100.0},
        {L"XYZ", L"PROBE TOOL", L"", 0.0},
        {L"TOOL", L"", L"", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScoreExeTitle(c.title, c.name, c.icon), c.score) << c.title;

    // Equal scores: the first found wins; files of the folder come before those of its sub-folders.
    m_system.Create(L"Equal\\beta.exe", "b");
    m_system.Create(L"Equal\\alpha.exe", "a");
    m_system.Create(L"Equal\\sub\\Probe Tool.exe", "p");
    m_system.Create(L"Equal\\sub\\deeper\\Probe Tool Start.exe", "d");
    SoftwareProductRecord record;
    record.DisplayName = L"Probe Tool";
    record.Path = m_system.Path(L"Equal\\\\");
    // The full match in the sub-folder beats the two weaker files above it, and the longer name
    // one level deeper does not displace it. The doubled backslash put into the path is cleaned in
    // the record as well.
    EXPECT_EQ(FindBestExeForSoftwareProduct(record), 100);
    EXPECT_EQ(record.ExePath, m_system.Path(L"Equal\\sub\\Probe Tool.exe"));
    EXPECT_EQ(record.Path, m_system.Path(L"Equal\\"));
    record.DisplayName = L"Qqq";
    record.ExePath.clear();
    // No title resembles the name now, so all score 0 and the first file found is still chosen. A
    // folder without any program file, below, gives -1 and leaves the path empty; 0 and -1
    // therefore mean different things.
    EXPECT_EQ(FindBestExeForSoftwareProduct(record), 0);
    EXPECT_EQ(record.ExePath, m_system.Path(L"Equal\\alpha.exe"));
    record.Path = m_system.Path(L"Empty\\");
    record.ExePath.clear();
    EXPECT_EQ(FindBestExeForSoftwareProduct(record), -1);
    EXPECT_EQ(record.ExePath, L"");

    // The candidates are what the system's "*.exe" search finds, which may find
    // a name through its short form; "setup.txt" would score 100 but is none.
    m_system.Create(L"Mixed\\setup.txt", "t");
    m_system.Create(L"Mixed\\setup.exe1", "s");
    m_system.Create(L"Mixed\\other.exe", "o");
    // Whether "*.exe" finds "setup.exe1" depends on the volume, as the match runs through a short
    // name with a three-letter extension. The test asks the system first and sets its expectation
    // by the answer.
    bool searchFindsSetup = false;
    ForEachFolderEntry(m_system.Path(L"Mixed\\"), L"*.exe", [&](const WIN32_FIND_DATAW& found) {
        searchFindsSetup = searchFindsSetup || std::wstring(found.cFileName) == L"setup.exe1";
    });
    record.DisplayName = L"Setup";
    record.Path = m_system.Path(L"Mixed\\");
    record.ExePath.clear();
    FindBestExeForSoftwareProduct(record);
    EXPECT_EQ(record.ExePath, m_system.Path(searchFindsSetup ? L"Mixed\\setup.exe1" : L"Mixed\\other.exe"));
}

TEST_F(FolderScanTest, IconSources)
{
    // Must exist before the icons are resolved, as its lines are the only way to tell which file
    // an icon came from; the PNG is named after the product key alone.
    TestSupport::TraceLogWatch trace;
    const std::wstring alphaExe = m_system.Path(L"alpha.exe");
    const std::wstring plainExe = m_system.Path(L"plain.exe");
    CopyProbe(L"alpha_probe.exe", alphaExe);
    CopyProbe(L"scan_probe64.exe", plainExe);
    CopyProbe(L"alpha_probe.exe", m_system.Create(std::wstring(L"Windows\\Installer\\") + kMsiCode + L"\\cached.exe"));
    const std::wstring store = m_store.Path();
    const std::string kept = "an icon kept from an earlier scan";
    // Plain text under the name of a PNG. If the function made this icon anew, the content would
    // change, and the last check of the test compares it.
    m_store.Create(L"00000000000000000000000000000001.png", kept);

    // Rows 1 and 2 both say "NON", but only the first has a file in the store and keeps it. Rows 5
    // and 6 differ only in the score of the main program file: at 50 it replaces the uninstaller's
    // icon, although it has none itself, and at 10 it does not.
    const struct
    {
        const wchar_t* key;
        std::wstring iconPath;
        std::wstring uninstallerPath;
        std::wstring uninstCmd;
        std::wstring exePath;
        int exeValue;
        bool png;
        std::wstring source; // the file the PNG was made of, as traced
    } cases[] = {
        {L"00000000000000000000000000000001", L"NON", L"", L"", L"", 0, true, L""},
        {L"00000000000000000000000000000002", L"NON", L"", L"", plainExe, 50, false, L""},
        {L"00000000000000000000000000000003", L"\"" + alphaExe + L"\",0", L"", L"", L"", 0, true, alphaExe},
        {L"00000000000000000000000000000004", L"", L"C:\\windows\\system32\\msiexec.exe",
         std::wstring(L"MsiExec.exe /X") + kMsiCode, L"", 0, true,
         m_system.Path(L"Windows\\Installer\\") + kMsiCode + L"\\cached.exe"},
        // The uninstaller's own icon gives way to a trusted main program file, here one without an icon.
        {L"00000000000000000000000000000005", alphaExe, alphaExe, L"", plainExe, 50, false, plainExe},
        {L"00000000000000000000000000000006", alphaExe, alphaExe, L"", plainExe, 10, true, alphaExe},
        {L"00000000000000000000000000000007", m_system.Path(L"missing.ico"), L"", L"", L"", 0, false, L""},
    };
    for (const auto& c : cases)
    {
        SoftwareProductRecord record;
        record.ProductKey = c.key;
        record.IconPath = c.iconPath;
        record.UninstallerPath = c.uninstallerPath;
        record.UninstCmd = c.uninstCmd;
        record.ExePath = c.exePath;
        record.ExeValue = c.exeValue;
        const std::wstring png = store + c.key + L".png";
        // The result is either the path made of the store folder and the product key or the mark
        // for no icon.
        EXPECT_EQ(ResolveProductIcon(record, store), c.png ? png : std::wstring(kNoIcon)) << c.key;
        if (!c.source.empty())
        {
            // The traced path may be written as given or in capitals, so both spellings are
            // accepted.
            EXPECT_TRUE(trace.OwnLinesContain(L"SU ### Iconfile: " + c.source) ||
                        trace.OwnLinesContain(L"SU ### Iconfile: " + Upper(c.source)))
                << c.key;
        }
    }
    EXPECT_EQ(TestSupport::ReadWholeFile(store + L"00000000000000000000000000000001.png"), kept);
}
} // namespace
