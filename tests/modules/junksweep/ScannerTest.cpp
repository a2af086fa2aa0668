#include "tests/modules/junksweep/JunkTree.h"

#include "modules/junksweep/data/PendingDeletions.h"
#include "modules/junksweep/data/TrashFilesData.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

using namespace JunkTest;
using namespace junksweep;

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
