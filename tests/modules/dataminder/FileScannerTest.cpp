// The scanner on fixture trees in the prefix's real drive C: records, sums and
// order on a tree with decoys, the run's messages, cancel and refresh.
#include "modules/dataminder/engine/FileManager.h"

#include "tests/modules/dataminder/ScanTree.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace dataminder;
using namespace DataminderTest;

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kEdge = 10 * kMiB; // 10,485,760

// The records as one text, so a failure shows every difference at once.
std::wstring Describe(CFileManager& scanner)
{
    std::wostringstream text;
    for (uint32_t i = 0; i < scanner.GetFolderCount(); ++i)
    {
        const FolderRecord* folder = scanner.GetFolder(i);
        text << folder->name << L" " << folder->size << L" group " << folder->group << L" files " << folder->fileCount
             << L" listed " << folder->listedFiles << L" partition " << folder->partitionIndex << L"\n";
        for (const FileRecord& file : folder->files)
            text << L"  " << file.name << L" " << file.size << L" group " << file.group << L"\n";
    }
    return text.str();
}

// A tree whose records show every rule of the walk, with a decoy for each
// thing the walk must leave out.
class FileScanner : public testing::Test
{
  protected:
    FileScanner() : m_sandbox(kFixtureRoot) {}

    void MakeTree()
    {
        ASSERT_TRUE(SizedFile(Path(L"root.txt"), 100));
        // The listing edge: one byte less is counted but not listed.
        ASSERT_TRUE(SizedFile(Path(L"Movies\\film.MKV"), kEdge));
        ASSERT_TRUE(SizedFile(Path(L"Movies\\clip.avi"), kEdge - 1));
        ASSERT_TRUE(SizedFile(Path(L"Movies\\Sub\\deep.mp4"), 30 * kMiB));
        // Small files that reach the edge together: a record without files.
        for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"})
            ASSERT_TRUE(SizedFile(Path(std::wstring(L"Small\\") + name), 3'500'000));
        // The recording edge: a folder one byte short has no record.
        ASSERT_TRUE(SizedFile(Path(L"Edge\\below.bin"), kEdge - 1));
        // Ties: 3 videos and 3 photos are video, 2 audios and 2 photos audio.
        for (const wchar_t* name : {L"1.mp4", L"2.mp4", L"3.mp4", L"1.png", L"2.png", L"3.png"})
            ASSERT_TRUE(SizedFile(Path(std::wstring(L"Mixed\\") + name), 4 * kMiB));
        for (const wchar_t* name : {L"1.m4a", L"2.m4a", L"1.tiff", L"2.tiff"})
            ASSERT_TRUE(SizedFile(Path(std::wstring(L"Tied\\") + name), 3 * kMiB));

        // Decoys, each big enough to show up if it were walked or counted.
        ASSERT_TRUE(SizedFile(Path(L"Movies\\hidden.mkv"), 50 * kMiB));
        ASSERT_TRUE(AddAttributes(Path(L"Movies\\hidden.mkv"), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SizedFile(Path(L"HiddenFolder\\big.mkv"), 50 * kMiB));
        ASSERT_TRUE(AddAttributes(Path(L"HiddenFolder"), FILE_ATTRIBUTE_HIDDEN));
        ASSERT_TRUE(SizedFile(Path(L"SystemFolder\\big.mkv"), 50 * kMiB));
        ASSERT_TRUE(AddAttributes(Path(L"SystemFolder"), FILE_ATTRIBUTE_SYSTEM));
        ASSERT_TRUE(SizedFile(Path(L"Excluded\\big.mkv"), 50 * kMiB));
        ASSERT_TRUE(SizedFile(Path(L"Excluded\\Below\\big.mkv"), 50 * kMiB));
    }

    std::wstring Path(const std::wstring& relative) const { return m_sandbox.Path(relative); }
    // The excluded decoy, named in another case than on disk.
    std::vector<std::wstring> Excluded() const { return {Path(L"EXCLUDED\\")}; }

    const TestSupport::SandboxFolder m_sandbox;
};
} // namespace

TEST_F(FileScanner, RecordsLargeFoldersLargestFirstWithTheirLargeFilesAndSkipsTheDecoys)
{
    MakeTree();
    CFileManager scanner(OnePartition(m_sandbox.Path(), Excluded()));
    Listener listener(scanner);
    scanner.StartScan(0);
    ASSERT_TRUE(WaitScanned(scanner, 0));

    EXPECT_EQ(Describe(scanner), L"Sub 31457280 group 1 files 1 listed 1 partition 0\n"
                                 L"  deep.mp4 31457280 group 1\n"
                                 L"Mixed 25165824 group 1 files 6 listed 0 partition 0\n"
                                 L"Movies 20971519 group 1 files 2 listed 1 partition 0\n"
                                 L"  film.MKV 10485760 group 1\n"
                                 L"Tied 12582912 group 3 files 4 listed 0 partition 0\n"
                                 L"Small 10500000 group 2 files 3 listed 0 partition 0\n");
    const FolderRecord* first = scanner.GetFolder(0);
    EXPECT_EQ(first->path, Path(L"Movies\\Sub\\"));
    EXPECT_EQ(scanner.GetRowCount(), 7u); // five folders and two listed files

    const PartitionRecord* partition = scanner.GetPartition(0);
    ASSERT_NE(partition, nullptr);
    EXPECT_TRUE(partition->scanned);
    EXPECT_EQ(partition->groupBytes[kGroupOther], 100 + kEdge - 1);
    EXPECT_EQ(partition->groupBytes[kGroupVideo], 30 * kMiB + kEdge + kEdge - 1 + 12 * kMiB);
    EXPECT_EQ(partition->groupBytes[kGroupPhoto], 10'500'000 + 12 * kMiB + 6 * kMiB);
    EXPECT_EQ(partition->groupBytes[kGroupAudio], 6 * kMiB);

    EXPECT_EQ(listener.done, 1);
    EXPECT_EQ(listener.lastPercent, 100);
    EXPECT_GT(listener.progress, 1);

    // A partition already scanned reports 100 at once and walks nothing again.
    listener.lastPercent = -1;
    scanner.StartScan(0);
    EXPECT_EQ(listener.lastPercent, 100);
    EXPECT_EQ(listener.done, 1);
    EXPECT_EQ(scanner.GetFolderCount(), 5u);

    // Added twice, a listener is told once; removed, it is told nothing.
    const int told = listener.progress;
    scanner.AddListener(&listener);
    scanner.StartScan(0);
    EXPECT_EQ(listener.progress, told + 1);
    scanner.RemoveListener(&listener);
    scanner.StartScan(0);
    EXPECT_EQ(listener.progress, told + 1);

    // An index beyond the partitions starts nothing.
    EXPECT_TRUE(scanner.IsScanned(7));
}

TEST_F(FileScanner, NeverEntersAFolderLink)
{
    // The planted tree: its own large file, and a link to a folder outside it.
    const std::wstring tree = std::wstring(kFixtureRoot) + L"tree\\";
    const std::wstring outside = std::wstring(kFixtureRoot) + L"outside\\";
    ASSERT_TRUE(SizedFile(tree + L"own.avi", 20 * kMiB));
    ASSERT_TRUE(SizedFile(outside + L"beyond.avi", 40 * kMiB));
    ASSERT_NE(GetFileAttributesW((tree + L"linked").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    CFileManager scanner(OnePartition(tree));
    scanner.StartScan(0);
    ASSERT_TRUE(WaitScanned(scanner, 0));
    EXPECT_EQ(Describe(scanner), L"tree 20971520 group 1 files 1 listed 1 partition 0\n"
                                 L"  own.avi 20971520 group 1\n");
    EXPECT_EQ(scanner.GetPartition(0)->groupBytes[kGroupVideo], 20 * kMiB);

    DeleteFileW((tree + L"own.avi").c_str());
    DeleteFileW((outside + L"beyond.avi").c_str());
}

// The host may cancel as soon as the scan was asked for, before its thread has begun.
TEST_F(FileScanner, ACancelBeforeTheRunsThreadBeginsStopsThatRun)
{
    ASSERT_TRUE(SizedFile(Path(L"First\\a.mkv"), 20 * kMiB));
    // The run reads its partitions only once the cancel was made: on a loaded machine the thread could
    // otherwise walk the whole folder before the test's next line.
    ScannerSeams seams = OnePartition(m_sandbox.Path());
    CFileManager* target = nullptr;
    seams.partitions = [&, partitions = seams.partitions] {
        TestSupport::WaitFor([&] { return target->IsCancelled(); });
        return partitions();
    };
    CFileManager scanner(seams);
    target = &scanner;
    Listener listener(scanner);
    scanner.StartScan(0);
    scanner.Cancel();
    ASSERT_TRUE(WaitEnded(listener));
    EXPECT_FALSE(scanner.IsScanned(0));
    EXPECT_EQ(scanner.GetFolderCount(), 0u);
    EXPECT_EQ(listener.done, 0);
}

TEST_F(FileScanner, ACancelledRunKeepsNothingOfItselfAndARefreshForgetsEverything)
{
    const TestSupport::SandboxFolder second(kFixtureRoot);
    ASSERT_TRUE(SizedFile(Path(L"First\\a.mkv"), 20 * kMiB));
    ASSERT_TRUE(SizedFile(second.Path(L"One\\b.mkv"), 20 * kMiB));
    ASSERT_TRUE(SizedFile(second.Path(L"Two\\c.mkv"), 20 * kMiB));

    // Cancel in the second partition once one of its folders has been walked.
    CFileManager* target = nullptr;
    bool cancelSecond = true;
    int secondEntries = 0;
    ScannerSeams seams;
    seams.partitions = [&] {
        return std::vector<PartitionSpace>{{m_sandbox.Path(), 4'000'000'000, 1'000'000'000},
                                           {second.Path(), 4'000'000'000, 1'000'000'000}};
    };
    seams.excludedFolders = [] { return std::vector<std::wstring>(); };
    seams.folderEntered = [&](const std::wstring& path) {
        if (cancelSecond && path.rfind(second.Path(), 0) == 0 && ++secondEntries == 3)
            target->Cancel();
    };
    CFileManager scanner(seams);
    Listener listener(scanner);
    target = &scanner;

    scanner.StartScan(0);
    ASSERT_TRUE(WaitScanned(scanner, 0));
    ASSERT_EQ(scanner.GetFolderCount(), 1u);

    listener.lastPercent = -1;
    scanner.StartScan(1);
    ASSERT_TRUE(WaitEnded(listener));
    ASSERT_EQ(secondEntries, 3);
    EXPECT_FALSE(scanner.IsScanned(1));
    EXPECT_EQ(listener.done, 1); // the first run's only
    EXPECT_EQ(Describe(scanner), L"First 20971520 group 1 files 1 listed 1 partition 0\n"
                                 L"  a.mkv 20971520 group 1\n");
    EXPECT_EQ(scanner.GetRowCount(), 2u);
    EXPECT_EQ(scanner.GetPartition(1)->groupBytes[kGroupVideo], 0u);

    // Scanned again, the second partition counts each file once.
    cancelSecond = false;
    scanner.StartScan(1);
    ASSERT_TRUE(WaitScanned(scanner, 1));
    EXPECT_EQ(scanner.GetFolderCount(), 3u);
    EXPECT_EQ(scanner.GetPartition(1)->groupBytes[kGroupVideo], 40 * kMiB);
    EXPECT_EQ(listener.done, 2);
    EXPECT_TRUE(scanner.IsScanned(-1));

    // A refresh ends with 100, no records, reloaded unscanned partitions and no done message.
    listener.lastPercent = -1;
    scanner.StartScan(kRefreshIndex);
    ASSERT_TRUE(WaitEnded(listener));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return scanner.IsScanned(7); })); // loaded again
    EXPECT_EQ(scanner.GetFolderCount(), 0u);
    EXPECT_EQ(scanner.GetRowCount(), 0u);
    ASSERT_EQ(scanner.GetPartitionCount(), 2);
    EXPECT_FALSE(scanner.GetPartition(0)->scanned);
    EXPECT_EQ(scanner.GetPartition(0)->groupBytes[kGroupVideo], 0u);
    EXPECT_EQ(listener.done, 2);
}
