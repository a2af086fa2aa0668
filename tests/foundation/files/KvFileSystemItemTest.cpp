// File-system items against real entries of a sandbox, with decoys beside
// every entry an operation deletes or moves; the folder walker; and a tree
// with a linked folder that the fixture plants from the Linux side.
#include "foundation/files/KvFileSystemItem.h"
#include "foundation/files/KvFolderWalker.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using KvOSAL::KvFileSystemItem;
using KvOSAL::KvPath;
namespace Status = KvOSAL::KvItemStatus;

namespace
{
// Asks the system by path and not through an item, so the checks do not lean on the class under
// test. Files and folders both count as existing.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Builds a new item on each call, so its answers show the entry as it is now and not what an
// earlier item still keeps.
KvFileSystemItem Item(const std::wstring& path)
{
    return KvFileSystemItem(KvPath(path.c_str()));
}

// Counted in the 100-nanosecond steps of a FILETIME, the same unit the item's time getters return,
// so values can be compared directly.
constexpr ULONGLONG kOldTime = 126255168000000000ULL;

// A victim and the decoys whose names begin like it, which must all survive.
struct DeleteFixture
{
    TestSupport::SandboxFolder sandbox;
    DeleteFixture()
    {
        // The folder victim and the file victim.txt share a stem, so an operation that matched by
        // prefix would take the wrong one. The nested sub folder makes a delete or move of victim
        // deal with more than one level.
        sandbox.Create(L"victim\\a.txt", "a");
        sandbox.Create(L"victim\\sub\\b.txt", "b");
        sandbox.Create(L"victim2\\keep.txt", "k");
        sandbox.Create(L"victim.txt", "k");
        sandbox.Create(L"victim.txt.bak", "k");
    }
    // Leaves out victim.txt, because the tests using this fixture delete or rename that file on
    // purpose.
    void ExpectDecoys() const
    {
        for (const wchar_t* decoy : {L"victim2\\keep.txt", L"victim.txt.bak"})
            EXPECT_TRUE(Exists(sandbox.Path(decoy))) << "decoy gone";
    }
};
} // namespace

TEST(KvFileSystemItem, StateComesFromTheCachedFindData)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"f.txt", "12345");
    KvFileSystemItem item = Item(path);
    ASSERT_TRUE(item.Exists());
    EXPECT_EQ(item.GetSize(), 5u);
    EXPECT_FALSE(item.IsDirectory());
    EXPECT_TRUE(item.IsContentIndexed());
    // A FILETIME holds its 64 bits in two halves; the high half is shifted up by 32 before the low
    // one is joined on.
    EXPECT_EQ(item.GetLastWriteTime(),
              (static_cast<ULONGLONG>(item.GetFindData().ftLastWriteTime.dwHighDateTime) << 32) |
                  item.GetFindData().ftLastWriteTime.dwLowDateTime);
    // An item for a missing entry can still be asked: its size is 0, the same answer an empty file
    // would give.
    EXPECT_EQ(Item(sandbox.Path(L"none.txt")).GetSize(), 0u);

    // A setter that succeeds changes both the file and the item's own data, so the getters below
    // need no second look at the disk.
    ASSERT_TRUE(item.SetLastWriteTime(kOldTime));
    ASSERT_TRUE(item.SetCreationTime(kOldTime));
    EXPECT_EQ(item.GetLastWriteTime(), kOldTime);
    EXPECT_EQ(item.GetCreationTime(), kOldTime);
    EXPECT_EQ(Item(path).GetLastWriteTime(), kOldTime) << "the file itself changed";

    EXPECT_TRUE(item.SetHidden(true));
    EXPECT_TRUE(item.SetReadOnly(true));
    const KvFileSystemItem fresh = Item(path);
    EXPECT_TRUE(fresh.IsHidden());
    EXPECT_TRUE(fresh.IsReadOnly());
    // The read-only mark must come off before the DeleteFileW below, which refuses to delete a
    // read-only file.
    EXPECT_TRUE(item.SetReadOnly(false));
    EXPECT_TRUE(item.SetHidden(false));
    EXPECT_FALSE(Item(path).IsReadOnly());

    // The entry goes behind the item's back: the write is refused, the cache keeps the change.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(item.SetHidden(true));
    EXPECT_TRUE(item.IsHidden());
    // The time setters differ from the attribute setters when the write fails: here the item keeps
    // its former time, while the refused SetHidden above still left the item saying hidden.
    EXPECT_FALSE(item.SetLastAccessTime(kOldTime));
    EXPECT_FALSE(Exists(path)) << "a time setter never creates the file";
    EXPECT_NE(item.GetLastAccessTime(), kOldTime);

    const KvFileSystemItem folder = Item(sandbox.Path());
    // The folder x does not exist; the step into it and back out still has to lead to the same
    // folder for the two items to be equal.
    EXPECT_TRUE(folder == Item(sandbox.Path(L"x\\..\\")));
    // Items of a missing entry are unequal even when their paths are identical, so equality cannot
    // serve as a comparison of path texts.
    EXPECT_FALSE(Item(sandbox.Path(L"gone\\")) == Item(sandbox.Path(L"gone\\")));
}

TEST(KvFileSystemItem, DeleteRemovesOnlyWhatItNames)
{
    DeleteFixture fixture;
    // A drive is refused outright, whether it is written with its backslash or without.
    EXPECT_EQ(Item(L"C:\\").Delete(), Status::kFailed);
    EXPECT_EQ(KvFileSystemItem(KvPath(L"C:")).Delete(), Status::kFailed);
    // Deleting what is not there counts as success, so the status tells that the entry is absent
    // and not that something was removed.
    EXPECT_EQ(KvFileSystemItem::DeletePath(KvPath(fixture.sandbox.Path(L"none\\").c_str())), Status::kSuccess);
    EXPECT_EQ(Item(fixture.sandbox.Path(L"vic*")).Delete(), Status::kFailed) << "a pattern is not a path";

    EXPECT_EQ(Item(fixture.sandbox.Path(L"victim.txt")).Delete(), Status::kSuccess);
    EXPECT_FALSE(Exists(fixture.sandbox.Path(L"victim.txt")));
    EXPECT_TRUE(Exists(fixture.sandbox.Path(L"victim\\a.txt"))) << "a file delete keeps the folder of that name";

    // The trailing backslash marks the path as a folder's; here the delete takes the folder with
    // everything below it, including sub.
    EXPECT_EQ(KvFileSystemItem::DeletePath(KvPath(fixture.sandbox.Path(L"victim\\").c_str())), Status::kSuccess);
    EXPECT_FALSE(Exists(fixture.sandbox.Path(L"victim")));
    fixture.ExpectDecoys();
}

TEST(KvFileSystemItem, MoveRenameAndFolderTrees)
{
    DeleteFixture fixture;
    const TestSupport::SandboxFolder& box = fixture.sandbox;
    EXPECT_EQ(KvFileSystemItem::MovePath(KvPath(box.Path(L"victim\\").c_str()), KvPath(box.Path(L"moved\\").c_str())),
              Status::kSuccess);
    EXPECT_TRUE(Exists(box.Path(L"moved\\sub\\b.txt")));
    EXPECT_FALSE(Exists(box.Path(L"victim")));
    // The new name is given as a full path, not as a bare file name.
    EXPECT_EQ(KvFileSystemItem::RenamePath(KvPath(box.Path(L"victim.txt").c_str()), box.Path(L"renamed.txt").c_str()),
              Status::kSuccess);
    EXPECT_TRUE(Exists(box.Path(L"renamed.txt")));
    // A missing source also answers success although nothing is renamed, so a caller who needs the
    // target to exist has to ask CheckExists.
    EXPECT_EQ(KvFileSystemItem::RenamePath(KvPath(box.Path(L"none.txt").c_str()), box.Path(L"x.txt").c_str()),
              Status::kSuccess);
    EXPECT_EQ(KvFileSystemItem::CheckExists(KvPath(box.Path(L"renamed.txt").c_str())), Status::kSuccess);
    EXPECT_EQ(KvFileSystemItem::CheckExists(KvPath(box.Path(L"victim.txt").c_str())), Status::kFailed);
    fixture.ExpectDecoys();

    EXPECT_EQ(KvFileSystemItem::CreateDirectoryTree(KvPath(box.Path(L"t1\\t2\\t3\\").c_str())), Status::kSuccess);
    EXPECT_TRUE(Exists(box.Path(L"t1\\t2\\t3")));
    EXPECT_EQ(KvFileSystemItem::CreateDirectoryTree(KvPath(box.Path(L"t1\\t2\\").c_str())), Status::kSuccess);
    EXPECT_TRUE(Exists(box.Path(L"t1\\t2\\t3"))) << "existing folders stay as they are";
    // Success here does not mean that a folder was made: a path without a drive is passed over, as
    // the next check shows.
    EXPECT_EQ(KvFileSystemItem::CreateDirectoryTree(KvPath(L"relative-tree\\x\\")), Status::kSuccess);
    EXPECT_FALSE(Exists(L"relative-tree")) << "no drive, nothing created";
    EXPECT_EQ(Item(box.Path(L"single\\")).CreateDirectory(), Status::kSuccess);
    // Unlike CreateDirectoryTree, which accepts folders that are already there, the single call
    // fails on the second try.
    EXPECT_EQ(Item(box.Path(L"single\\")).CreateDirectory(), Status::kFailed);
}

TEST(KvFileSystemItem, DeleteNeverReachesThroughALinkedFolder)
{
    // Planted from files/links.txt: victim\sub\link points at target beside victim; linked points at target too.
    const std::wstring root = TestSupport::ProgramFolder() + L"link-fixture\\";
    ASSERT_TRUE(GetFileAttributesW((root + L"victim\\sub\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);

    // The link lies two levels down, next to inner.txt. Since that file must survive as well, a
    // link found only halfway through the deleting would be too late.
    EXPECT_EQ(Item(root + L"victim\\").Delete(), Status::kFailed);
    EXPECT_EQ(Item(root + L"linked\\").Delete(), Status::kFailed);
    EXPECT_TRUE(Exists(root + L"target\\keep.txt"));
    EXPECT_TRUE(Exists(root + L"target\\deep\\keep.txt"));
    EXPECT_TRUE(Exists(root + L"victim\\sub\\inner.txt")) << "the refusal deletes nothing";

    // Even with the trailing backslash the item describes the link itself and not the folder it
    // points at.
    KvFileSystemItem link(KvPath((root + L"victim\\sub\\link\\").c_str()));
    EXPECT_TRUE(link.IsReparsePoint());
}

TEST(KvFileSystemItem, ShellLibrariesFailCleanlyWithoutTheShellLibraryObject)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring library = sandbox.Create(L"Music.library-ms", "<libraryDescription/>");
    const KvFileSystemItem item = Item(library);
    EXPECT_FALSE(item.AddFolderToLibrary(KvPath(sandbox.Path(L"x.txt").c_str()))) << "a file name is no folder";
    // Wine has no shell library object: the calls answer false and change nothing.
    EXPECT_FALSE(item.AddFolderToLibrary(KvPath(sandbox.Path().c_str())));
    EXPECT_FALSE(item.RemoveFolderFromLibrary(KvPath(sandbox.Path().c_str())));
    // The older item still has the size from before the calls, so comparing it with a new item
    // shows whether the library file changed.
    EXPECT_EQ(Item(library).GetSize(), item.GetSize());

    // The list may be empty, in which case the loop checks nothing; what is listed must be a
    // library file.
    for (const KvFileSystemItem& found : KvFileSystemItem::GetLibraries())
        EXPECT_TRUE(found.GetPath().GetPathString().EndsWith(L".library-ms"));

    // Only the start is compared, because the shell may show a display name with or without its
    // extension.
    EXPECT_EQ(std::wstring(item.GetDisplayName().GetString()).find(L"Music"), 0u);
    EXPECT_TRUE(Item(sandbox.Path(L"none\\x.txt")).GetDisplayName().IsEmpty());

    EXPECT_TRUE(Item(TestSupport::ProgramFolder() + L"trust_probe.dll").IsTrusted());
    EXPECT_FALSE(Item(TestSupport::ProgramFolder() + L"trust_probe_unsigned.dll").IsTrusted());
}

namespace
{
// Notes what a walk hands over. The names go into a set, so the tests do not depend on the order
// in which the file system lists entries, while the count also takes in the dot entries that the
// set leaves out.
class Recorder : public KvOSAL::KvFolderWalkHandler
{
  public:
    // The count starts at 0 and only grows, so it never meets the default of -1 and the walk runs
    // to its end.
    explicit Recorder(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    void OnItem(const KvOSAL::KvFileFind& find, bool& keepWalking) override
    {
        const KvFileSystemItem& item = find.GetItem();
        if (!item.IsDotEntry())
            names.insert(item.GetFindData().cFileName);
        ++calls;
        // Checked after the name is noted, so the entry that stops the walk is still recorded.
        if (calls == m_stopAfter)
            keepWalking = false;
    }
    std::set<std::wstring> names;
    int calls = 0;

  private:
    int m_stopAfter;
};
} // namespace

TEST(KvFolderWalker, WalksTheTreeAndStopsWhenAsked)
{
    TestSupport::SandboxFolder sandbox;
    sandbox.Create(L"a.log", "1");
    sandbox.Create(L"x.txt", "1");
    sandbox.CreateFolder(L"empty.log");
    sandbox.Create(L"d.log\\b.log", "1");
    sandbox.Create(L"d.log\\c.txt", "1");
    sandbox.Create(L"plain\\hidden.log", "1");

    Recorder all;
    // The pattern also decides which folders are entered: d.log matches, so b.log inside it is
    // found, while hidden.log stays unseen because its folder plain does not match.
    EXPECT_TRUE(KvOSAL::KvFolderWalker(&all).Walk(sandbox.Path().c_str(), L"*.log", true));
    // The empty matching folder is passed over, the walk goes on; "plain" does not match.
    EXPECT_EQ(all.names, (std::set<std::wstring>{L"a.log", L"empty.log", L"d.log", L"b.log"}));

    Recorder flat;
    // Without recursion a folder is still handed over as an entry, but nothing inside it is.
    EXPECT_TRUE(KvOSAL::KvFolderWalker(&flat).Walk(sandbox.Path().c_str(), L"*", false));
    EXPECT_EQ(flat.names.count(L"b.log"), 0u);
    EXPECT_EQ(flat.names.count(L"plain"), 1u);

    Recorder first(1);
    // A walk stopped by its handler still answers true. Only the call count is checked, since the
    // first entry may be a dot entry without a recorded name.
    EXPECT_TRUE(KvOSAL::KvFolderWalker(&first).Walk(sandbox.Path().c_str(), L"*", true));
    EXPECT_EQ(first.calls, 1);

    EXPECT_FALSE(KvOSAL::KvFolderWalker(nullptr).Walk(sandbox.Path().c_str(), L"*", true));
    Recorder none;
    // False also stands for a walk that found no match, not just for a missing handler.
    EXPECT_FALSE(KvOSAL::KvFolderWalker(&none).Walk(sandbox.Path().c_str(), L"*.none", true));
    EXPECT_EQ(none.calls, 0);
}

TEST(KvFolderWalker, HandsOverALinkedFolderWithoutEnteringIt)
{
    const std::wstring root = TestSupport::ProgramFolder() + L"link-fixture\\victim\\";
    Recorder recorder;
    EXPECT_TRUE(KvOSAL::KvFolderWalker(&recorder).Walk(root.c_str(), L"*", true));
    // Had the walk entered the link, the target's keep.txt and deep would be among the names.
    EXPECT_EQ(recorder.names, (std::set<std::wstring>{L"sub", L"inner.txt", L"link"}));
}
