/*
 * Deletes junk files from a fixture tree on the real disk and compares three views of the outcome:
 * the files themselves, the category list with its sizes and tally, and the reported lines. Each
 * test first adds its files, then fetches the categories and calls DeleteCategory with a category
 * index, the entries to leave out and a drive. The reference from GetCategories is kept across the
 * deletion, so the later checks see the updated list. Emptied categories stay in that list until
 * FinishDeletion.
 */
#include "tests/modules/junksweep/JunkTree.h"

#include "modules/junksweep/data/TrashFilesData.h"

#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace JunkTest;
using namespace junksweep;

namespace
{
// Keeps the report lines in the order they arrive and ignores progress.
class RecordingHost final : public ITrashFilesProgressHost
{
  public:
    void OnProgress(double) override {}
    void OnReportLine(const std::wstring& text) override { lines.push_back(text); }
    // Compares whole lines, so a test has to give the exact text, down to a trailing backslash on
    // a folder.
    [[nodiscard]] bool Has(const std::wstring& line) const
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::wstring> lines;
};

// Holds a file open until the end of the scope, even if an assertion leaves the test early.
struct FileCloser
{
    HANDLE handle;
    ~FileCloser() { CloseHandle(handle); }
};

size_t ItemIndex(const TrashCategory& category, const std::wstring& path)
{
    for (size_t i = 0; i < category.items.size(); ++i)
    {
        if (category.items[i].path == path)
            return i;
    }
    // Marks the test as failed but lets it go on with index 0, because the fatal ASSERT macros
    // can't be used in a function that returns a value.
    ADD_FAILURE() << "not listed: " << path;
    return 0;
}

std::wstring Lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), towlower);
    return text;
}

class JunkDeletionTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_data.SetDataFilePath(FixtureDataFile(L"delete"));
        m_data.SetProgressHost(&m_host);
    }

    // Members are destroyed in reverse order, so m_data goes before m_host and the host pointer
    // passed in SetUp stays valid for as long as m_data exists.
    JunkTree m_tree;
    PendingOperationsGuard m_pending;
    RecordingHost m_host;
    CTrashFilesData m_data;
};
} // namespace

// Exactly the ticked files go; every decoy stays byte-identical; the links are
// neither entered nor deleted through; a locked file is left to the next
// start; "tempfiles" removes the folders it emptied below its base, never the base.
TEST_F(JunkDeletionTest, TickedFilesGoAndEveryDecoyStays)
{
    // The sizes all differ, so the byte totals at the end show which files were counted.
    const std::wstring deleted[] = {
        m_tree.Add(L"Temp\\a.tmp", 10),
        m_tree.Add(L"Temp\\sub\\deeper\\c.tmp", 30),
        m_tree.Add(L"Temp\\gone\\d.tmp", 40),
    };
    // Windows refuses to delete a read-only file, so it goes only if the attribute is dealt with
    // first.
    const std::wstring readOnly = m_tree.Add(L"Temp\\ro.tmp", 12);
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring locked = m_tree.Add(L"Temp\\locked.tmp", 15);
    const std::wstring unticked = m_tree.Add(L"Temp\\sub\\b.tmp", 20, 'u');
    const std::wstring decoys[] = {
        m_tree.Add(L"outside.tmp", 9, 'o'),       // outside every item
        m_tree.Add(L"Temp\\keep.tmp", 5, 'k'),    // blacklisted
        m_tree.Add(L"Logs\\one.log", 7, 'l'),     // another, unticked category
        m_tree.Add(L"Temp\\pending.tmp", 8, 'p'), // Windows deletes it already
        kLinkedDirDecoy,                          // behind the directory link
        kLinkedFileDecoy,                         // behind the file link
    };
    // A null target asks Windows to delete the file at the next restart; until then it stays on
    // the disk. Index 3 is pending.tmp.
    ASSERT_TRUE(MoveFileExW(decoys[3].c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    std::vector<std::string> decoyBytes;
    for (const std::wstring& decoy : decoys)
        decoyBytes.push_back(ReadBytes(decoy));
    // Without this check an unreadable link target would give two empty strings later and pass as
    // unchanged.
    ASSERT_FALSE(decoyBytes[4].empty());

    TestSupport::TraceLogWatch trace;
    std::vector<TrashCategory>& categories = m_data.GetCategories();
    ASSERT_EQ(categories.size(), 2u);
    const TrashCategory& temp = categories[0];
    // The six are the three plain files, the read-only, the locked and the unticked one. The
    // blacklisted and the pending file must not be listed.
    ASSERT_EQ(temp.items.size(), 7u) << "six files and the file link";
    // A share mode of 0 keeps others from opening or deleting the file while the handle is open.
    // It is taken after the list was fetched, so the file is already an item.
    const FileCloser lock{CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(lock.handle, INVALID_HANDLE_VALUE);

    // The item index can be passed as it is because this category has no sub-categories, which
    // would be counted first.
    const bool emptied = m_data.DeleteCategory(0, {static_cast<int>(ItemIndex(temp, unticked))}, L"");

    EXPECT_FALSE(emptied);
    for (const std::wstring& path : deleted)
        EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_FALSE(FileExists(readOnly));
    EXPECT_EQ(ReadBytes(unticked), std::string(20, 'u'));
    for (size_t i = 0; i < std::size(decoys); ++i)
        EXPECT_EQ(ReadBytes(decoys[i]), decoyBytes[i]) << decoys[i];
    EXPECT_TRUE(FileExists(L"C:\\junk-fixture\\links\\filelink.tmp"));
    EXPECT_TRUE(trace.Contains(L"Refused C:\\junk-fixture\\links\\filelink.tmp"));

    EXPECT_TRUE(m_host.Has(L"IDS_REPORT_MARKED_DELETE " + locked));
    EXPECT_TRUE(trace.Contains(L"TrashFileCleaner ## Marked for delayed delete: " + locked));
    // Both sides are lowered, so a difference in case between the stored path and the test's path
    // doesn't matter.
    EXPECT_NE(Lowered(PendingOperationsGuard::Current()).find(Lowered(locked)), std::wstring::npos);
    EXPECT_TRUE(m_host.Has(L"IDS_REPORT_DELETED " + readOnly));

    // Emptied folders below the base go; a folder still holding a file stays
    // and is not left to the next start either.
    EXPECT_FALSE(FileExists(m_tree.Path(L"Temp\\sub\\deeper")));
    EXPECT_FALSE(FileExists(m_tree.Path(L"Temp\\gone")));
    EXPECT_TRUE(FileExists(m_tree.Path(L"Temp\\sub")));
    EXPECT_TRUE(FileExists(m_tree.Path(L"Temp")));
    EXPECT_TRUE(m_host.Has(L"IDS_REPORT_DELETED_EMPTYFOLDER " + m_tree.Path(L"Temp\\gone\\")));

    // What stayed on the disk stays listed and counted: the unticked file and the refused link.
    ASSERT_EQ(temp.items.size(), 2u);
    EXPECT_EQ(temp.items[0].path, unticked);
    EXPECT_EQ(temp.items[1].path, L"C:\\junk-fixture\\links\\filelink.tmp");
    EXPECT_EQ(temp.size, 20u + temp.items[1].size);
    // The two totals differ by the locked file: 107 bytes include its 15, while the 92 removed
    // bytes cover only files that are really gone.
    EXPECT_EQ(temp.deletedBytes, 10u + 30u + 40u + 12u + 15u);
    EXPECT_EQ(m_data.GetTally().removedBytes, 10u + 30u + 40u + 12u);
    EXPECT_EQ(m_data.GetTally().marked, 1);
    // The one failure is the refused file link; the locked file counts as marked instead.
    EXPECT_EQ(m_data.GetTally().failed, 1);
}

// Sub-entries count sub-categories first: unticking 0 keeps the first
// sub-category, unticking 1 + j keeps file j.
TEST_F(JunkDeletionTest, ExclusionsAddressSubCategoriesFirst)
{
    // The sizes add up to 206 bytes, 200 of them in the sub-category, so each later sum shows what
    // was kept.
    const std::wstring oldLog = m_tree.Add(L"Logs\\old\\2019.log", 200);
    const std::wstring one = m_tree.Add(L"Logs\\one.log", 1);
    const std::wstring three = m_tree.Add(L"Logs\\three.log", 3);
    const std::wstring two = m_tree.Add(L"Logs\\two.log", 2);
    std::vector<TrashCategory>& categories = m_data.GetCategories();
    ASSERT_EQ(categories.size(), 2u); // the file link keeps "TempFiles"
    ASSERT_EQ(categories[1].identifier, L"logs");
    ASSERT_EQ(categories[1].size, 206u);

    // With one sub-category, entry 2 is file 1. The files are listed as one, three, two, so
    // three.log stays along with the sub-category: 200 + 3 = 203 bytes. The entries need not be
    // sorted.
    EXPECT_FALSE(m_data.DeleteCategory(1, {2, 0}, L""));

    EXPECT_TRUE(FileExists(oldLog));
    EXPECT_TRUE(FileExists(three));
    EXPECT_FALSE(FileExists(one));
    EXPECT_FALSE(FileExists(two));
    EXPECT_EQ(categories[1].size, 203u);
    ASSERT_EQ(categories[1].subCategories.size(), 1u);
    ASSERT_EQ(categories[1].items.size(), 1u);
    EXPECT_EQ(categories[1].items[0].path, three);

    // Ticked whole, the sub-category goes too, and the emptied category leaves the list.
    EXPECT_TRUE(m_data.DeleteCategory(1, {}, L""));
    EXPECT_FALSE(FileExists(oldLog));
    // The emptied category keeps its place at first, so the index still works here; FinishDeletion
    // then removes it.
    EXPECT_EQ(categories[1].size, 0u);
    m_data.FinishDeletion();
    ASSERT_EQ(m_data.GetCategories().size(), 1u);
    EXPECT_FALSE(m_data.DeleteCategory(5, {}, L"")) << "an index outside the list";
}

TEST_F(JunkDeletionTest, DriveRestrictionAndCancelKeepFiles)
{
    const std::wstring crash = m_tree.Add(L"dumps\\crash.dmp", 50);
    const std::wstring mini = m_tree.Add(L"dumps\\mini01.dmp", 60);
    std::vector<TrashCategory>& categories = m_data.GetCategories();
    ASSERT_EQ(categories.size(), 2u);
    ASSERT_EQ(categories[1].items.size(), 2u);
    EXPECT_EQ(categories[1].items[1].path, mini) << "a pattern keeps the file it matched";

    // The files lie on C:, so a restriction to D: deletes nothing and the category does not count
    // as emptied.
    EXPECT_FALSE(m_data.DeleteCategory(1, {}, L"D:"));
    // The query says yes from the first time it is asked, so the deletion must stop before any
    // file goes.
    m_data.SetCancelQuery([] { return true; });
    EXPECT_FALSE(m_data.DeleteCategory(1, {}, L""));
    EXPECT_TRUE(FileExists(crash));
    EXPECT_TRUE(FileExists(mini));
    // Still 50 + 60: neither attempt may take anything off the size.
    EXPECT_EQ(categories[1].size, 110u);

    // Clearing the query lets the same category be deleted now, which shows that the two earlier
    // attempts left its list intact.
    m_data.SetCancelQuery(nullptr);
    EXPECT_TRUE(m_data.DeleteCategory(1, {}, L"C:"));
    EXPECT_FALSE(FileExists(crash));
    EXPECT_FALSE(FileExists(mini));
}
