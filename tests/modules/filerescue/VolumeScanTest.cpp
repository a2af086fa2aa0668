/*
 * Drives the undelete search against a scripted engine and sandbox bins. EngineFixture takes a
 * text describing volumes, files and faults, and records the engine calls made.
 * UndeleteEngineBinding loads the engine and yields its table, or null, and UndeleteSearch works
 * with either. ScanVolumes covers the engine's volumes alone, while Run also merges in the recycle
 * bins and fills the sorted found list. The tests check the recorded calls, the progress values
 * and the resulting FoundTree, the last of them through a golden dump.
 */
#include "modules/filerescue/engine/UndeleteSearch.h"
#include "tests/modules/filerescue/BinFixture.h"
#include "tests/modules/filerescue/EngineFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/LineMatch.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace filerescue;

namespace
{
constexpr wchar_t kSid[] = L"S-1-5-21-0-0-0-1000";

// The switch has no default; a value outside the enumeration falls through to "?" and shows up in
// the dump.
const char* CategoryName(FileCategory category)
{
    switch (category)
    {
    case FileCategory::None:
        return "none";
    case FileCategory::Other:
        return "other";
    case FileCategory::Audio:
        return "audio";
    case FileCategory::Video:
        return "video";
    case FileCategory::Photo:
        return "photo";
    }
    return "?";
}

const char* KindName(FoundItemKind kind)
{
    switch (kind)
    {
    case FoundItemKind::Folder:
        return "folder";
    case FoundItemKind::File:
        return "file";
    case FoundItemKind::Volume:
        return "volume";
    case FoundItemKind::Unset:
        return "unset";
    }
    return "?";
}

// Writes an item before its children, indented two spaces per level, so the nesting can be read
// from the text. Children come in the order of their container, which makes that order part of the
// golden file.
void Dump(const FoundItem& item, int depth, std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + KindName(item.kind) + " " + Utf8(item.Name()) + " | " +
           Utf8(item.DisplayPath()) + " | " + CategoryName(item.category) + " | " + std::to_string(item.volumeIndex) +
           "\n";
    for (const auto& [name, child] : item.Children())
        Dump(*child, depth + 1, out);
}

// Counts lines that begin with the text: rfind with position 0 can match only at the start, so a
// mention later in a line does not count.
size_t Count(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

// Joins the names directly below the root with commas, in container order; an empty string means
// that no volume left an item.
std::wstring VolumeItems(const FoundTree& tree)
{
    std::wstring names;
    for (const auto& [name, child] : tree.root.Children())
        names += (names.empty() ? L"" : L",") + name;
    return names;
}
} // namespace

TEST(VolumeScan, TheEngineLiesInTheCommonFolderAndIsOptional)
{
    // The path goes up from the module's own folder to "modules" and then down into "common". A
    // bare file name has no folder to start from and gives an empty path.
    EXPECT_EQ(EnginePathBeside(L"C:\\Program Files\\Altivo\\modules\\Filerescue\\Filerescue.dll"),
              L"C:\\Program Files\\Altivo\\modules\\common\\undelete.dll");
    EXPECT_EQ(EnginePathBeside(L"Filerescue.dll"), L"");

    EngineFixture engine(L"binding", "volume | C:\\ | NTFS\n");
    EXPECT_NE(UndeleteEngineBinding(EngineFixture::EnginePath()).Table(), nullptr);
    EXPECT_EQ(UndeleteEngineBinding(TestSupport::ProgramFolder() + L"testdata\\missing\\undelete.dll").Table(),
              nullptr);
    // With this marker file in place Table() is null, although the same engine path gave a table
    // above. Callers must therefore check the table, not just whether the library exists.
    TestSupport::WriteWholeFile(TestSupport::ProgramFolder() + L"testdata\\common\\undelete-binding.nulltable", "");
    EXPECT_EQ(UndeleteEngineBinding(EngineFixture::EnginePath()).Table(), nullptr);

    // Without an engine the bins are still read.
    TestSupport::SandboxFolder drive;
    drive.Create(std::wstring(L"$Recycle.Bin\\") + kSid + L"\\$IAB12CD.txt",
                 binfixture::DollarIVersion2(3, 1, L"C:\\Users\\Ann\\left.txt"));
    drive.Create(std::wstring(L"$Recycle.Bin\\") + kSid + L"\\$RAB12CD.txt", "abc");
    // A null table is a valid argument: the search then has no volumes to scan and Run goes on to
    // the bins.
    UndeleteSearch search(nullptr, {});
    const auto tree = search.Run({{drive.Path()}, kSid});
    ASSERT_EQ(tree->found.size(), 1u);
    // The full path is the former path in upper case, while the source path below still names the
    // $R file as it lies in the bin.
    EXPECT_EQ(tree->found[0]->GetFullPath(), L"C:\\USERS\\ANN\\LEFT.TXT");
    EXPECT_EQ(tree->found[0]->GetSourcePath(), drive.Path(std::wstring(L"$Recycle.Bin\\") + kSid + L"\\$RAB12CD.txt"));
}

TEST(VolumeScan, VolumesAreScannedByFileSystemAndEveryInstanceIsReleased)
{
    const std::string file = "file | a.txt | 1 | 0 | 0 | :3:abc\n";
    const struct
    {
        const char* what;
        std::string fixture;
        std::vector<std::string> calls;
        std::vector<std::string> absent;
        std::wstring volumes;
        size_t found;
        bool refuseProgress;
        std::vector<double> percents;
    } cases[] = {
        {"FAT32 in lower case",
         "volume | E:\\ | fat32 | 512\n" + file,
         {"Scan E:\\ mode 14 ok"},
         {},
         L"E:",
         1,
         false,
         {}},
        {"NTFS", "volume | C:\\ | NTFS\n" + file, {"Scan C:\\ mode 12 ok"}, {}, L"C:", 1, false, {}},
        {"two volumes with one drive part",
         "volume | C:\\ | NTFS\n" + file + "volume | C:\\Mount\\ | NTFS\nfile | b.txt | 2 | 0 | 0 | :1:\n",
         {"Scan C:\\ mode 12 ok", "Scan C:\\Mount\\ mode 12 ok"},
         {},
         L"C:",
         2,
         false,
         {}},
        {"failed open",
         "volume | C:\\ | NTFS\nfault | open\n" + file + "volume | D:\\ | NTFS\n" + file,
         {"OpenVolume 2 C:\\ failed", "ReleaseInstance 2", "Scan D:\\ mode 12 ok", "CloseVolume 3"},
         {"CloseVolume 2"},
         L"D:",
         1,
         false,
         {}},
        {"no volume object",
         "volume | C:\\ | NTFS\nfault | nullobject\n" + file,
         {"GetVolumeObject null", "CloseVolume 2", "ReleaseInstance 2"},
         {"Scan C:\\ mode 12 ok"},
         L"",
         0,
         false,
         {}},
        {"scan fails",
         "volume | C:\\ | NTFS\nfault | scanfalse\n" + file,
         {"Scan C:\\ mode 12 false", "ReleaseVolumeObject C:\\", "ReleaseInstance 2"},
         {},
         L"",
         0,
         false,
         {}},
        {"no root record",
         "volume | C:\\ | NTFS\nfault | nullroot\n" + file,
         {"Scan C:\\ mode 12 no root", "ReleaseVolumeObject C:\\"},
         {},
         L"",
         0,
         false,
         {}},
        {"a cancel answer stops the pass",
         "volume | C:\\ | NTFS\nprogress | 0 | 5000\n" + file + "volume | D:\\ | NTFS\n" + file,
         {"Scan C:\\ mode 12 cancelled", "ReleaseInstance 2"},
         {"OpenVolume 3 D:\\ ok"},
         L"",
         0,
         true,
         {0.0}},
        {"one volume reports by its index, not index + 1",
         "volume | C:\\ | NTFS\nprogress | 0 | 5000\n" + file,
         {"Scan C:\\ mode 12 ok"},
         {},
         L"C:",
         1,
         false,
         {0.0, 37.5}},
    };
    int number = 0;
    for (const auto& c : cases)
    {
        // The counter gives each case a fixture name of its own, scan1, scan2 and so on. The
        // fixture comes before the binding because it prepares the engine that the binding loads.
        EngineFixture engine(L"scan" + std::to_wstring(++number), c.fixture);
        UndeleteEngineBinding binding(EngineFixture::EnginePath());
        ASSERT_NE(binding.Table(), nullptr) << c.what;
        std::vector<double> percents;
        SearchHooks hooks;
        // The return value steers the scan: false cancels it. In the refusing case just one value,
        // 0.0, is recorded, since the pass ends at the first report.
        hooks.reportProgress = [&](double percent) {
            percents.push_back(percent);
            return !c.refuseProgress;
        };
        UndeleteSearch search(binding.Table(), hooks);
        search.ResetProgress(ProgressMode::Checking);
        FoundTree tree;
        // Called directly instead of through Run, so no bins are read and the tree holds engine
        // items alone.
        search.ScanVolumes(tree);
        const std::vector<std::string> calls = engine.Calls();
        for (const std::string& call : c.calls)
            EXPECT_TRUE(Has(calls, call)) << c.what << ": no " << call << "\n" << Joined(calls);
        for (const std::string& call : c.absent)
            EXPECT_FALSE(Has(calls, call)) << c.what << ": " << call;
        // Holds for the failing cases as well: every instance created has to be released whichever
        // step went wrong.
        EXPECT_EQ(Count(calls, "CreateInstance"), Count(calls, "ReleaseInstance")) << c.what << "\n" << Joined(calls);
        // The volume list is freed last, after the instances, also when the pass was cancelled.
        EXPECT_EQ(calls.back(), "FreeVolumes") << c.what;
        EXPECT_EQ(VolumeItems(tree), c.volumes) << c.what;
        EXPECT_EQ(tree.found.size(), c.found) << c.what;
        if (!c.percents.empty())
        {
            EXPECT_EQ(percents, c.percents) << c.what;
        }
    }
    // The arguments are volume index, volume count and progress within the volume. Index 1 of 2 at
    // progress 0 is as far along as a single volume at 5000, which gave 37.5 in the last case
    // above.
    EXPECT_EQ(ScanShare(1, 2, 0), 37.5);
    // With no volumes the share is 0 instead of a division by zero.
    EXPECT_EQ(ScanShare(0, 0, 5000), 0.0);
}

// Engine files and bin files meet in one tree by former path: the golden dump
// holds kind, name, display path, category and volume index, then the sorted list.
TEST(VolumeScan, EngineVolumesAndBinsMakeOneTreeAndASortedFoundList)
{
    // Besides ordinary files the script has one with an empty stream, one with no stream, a
    // $Recycle.Bin folder, a folder without files and extensions in mixed case. How each is
    // treated is fixed by the golden file.
    EngineFixture engine(L"tree", "volume | C:\\ | NTFS | 4096\n"
                                  "file | Users\\Ann\\Documents\\report.txt | 1 | 0 | 132000000000000000 | :12:report\n"
                                  "file | Users\\Ann\\Documents\\gone.txt | 3 | 0 | 0 | :5:\n"
                                  "file | Users\\Ann\\Documents\\empty.txt | 1 | 0 | 0 | :0:\n"
                                  "file | Users\\Ann\\Documents\\nostream.txt | 2 | 0 | 0 |\n"
                                  "file | Users\\Ann\\Music\\song.mp3 | 2 | 0 | 132000000000000001 | :300:\n"
                                  "folder | $Recycle.Bin\n"
                                  "folder | Users\\Ann\\Empty\n"
                                  "volume | E:\\ | fat32 | 512\n"
                                  "file | DCIM\\PHOTO.Jpeg | 1 | 0 | 132000000000000002 | :1000:\n"
                                  "file | DCIM\\clip.ts | 1 | 0 | 0 | :10:\n");
    TestSupport::SandboxFolder drive;
    const std::wstring own = std::wstring(L"$Recycle.Bin\\") + kSid + L"\\";
    // This former path lies in the same folder as the engine's report.txt, so both sources have to
    // meet under one Documents item.
    drive.Create(own + L"$IAB12CD.txt", binfixture::DollarIVersion2(5, 7, L"C:\\Users\\Ann\\Documents\\Notes.txt"));
    drive.Create(own + L"$RAB12CD.txt", "notes");
    // Drive 3 and number 4 name the file Dd4.bin. Its former drive D: is not among the engine's
    // volumes, so the item for it can come only from the bin.
    drive.Create(std::wstring(L"RECYCLER\\") + kSid + L"\\INFO2",
                 binfixture::Info2(800, {{"D:\\Data\\x.bin", 4, 3, 8, 4}}));
    drive.Create(std::wstring(L"RECYCLER\\") + kSid + L"\\Dd4.bin", "data");

    UndeleteEngineBinding binding(EngineFixture::EnginePath());
    UndeleteSearch search(binding.Table(), {});
    search.ResetProgress(ProgressMode::Checking);
    const auto tree = search.Run({{drive.Path()}, kSid});
    std::string dump;
    Dump(tree->root, 0, dump);
    dump += "found:\n";
    // The list is written in the order Run left it, without sorting here, so the golden file
    // checks the sorting as well.
    for (const FoundItem* item : tree->found)
        dump += Utf8(item->GetFolderPath() + item->Name()) + " | " + std::to_string(item->size) + "\n";
    dump += "volumes:";
    for (const std::wstring& name : tree->volumeNames)
        dump += " " + Utf8(name);
    dump += "\n";
    EXPECT_TRUE(MatchesGolden(L"filerescue\\found-tree.txt", dump));
}
