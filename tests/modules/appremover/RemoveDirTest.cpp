// The removal of leftover folders to the recycle bin, which never follows a
// link out of the folder. The linked tree is planted from the Linux side
// (fixtures/leftover-links.txt).
#include "modules/appremover/engine/RemoveDir.h"

#include "platform/Handles.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

using namespace appremover;

namespace
{
constexpr wchar_t kFixture[] = L"C:\\leftover-fixture\\";
constexpr wchar_t kTrashFiles[] = L"C:\\xdg-data\\Trash\\files\\";

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
// Wine's bin keeps an item under its name, or under the name with a suffix when it held one already.
bool InTheBin(const std::wstring& name, const std::string& bytes)
{
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(FindFirstFileW((std::wstring(kTrashFiles) + name + L"*").c_str(), &found));
    if (!search)
        return false;
    do
        if (TestSupport::ReadWholeFile(std::wstring(kTrashFiles) + found.cFileName) == bytes)
            return true;
    while (FindNextFileW(search.Get(), &found));
    return false;
}
} // namespace

TEST(RemoveDir, RecyclesTheFilesButNeverFollowsALinkOut)
{
    const std::wstring fixture = kFixture;
    const std::string keep = TestSupport::ReadWholeFile(fixture + L"decoys\\tree\\keep.txt");
    const std::string keep2 = TestSupport::ReadWholeFile(fixture + L"decoys\\tree\\deeper\\keep2.txt");
    const std::string file = TestSupport::ReadWholeFile(fixture + L"decoys\\file.txt");
    const std::string more = TestSupport::ReadWholeFile(fixture + L"leftover\\app\\sub\\more.txt");
    ASSERT_FALSE(keep.empty());
    ASSERT_FALSE(more.empty());
    const TestSupport::TraceLogWatch log;

    EXPECT_FALSE(RemoveDir(fixture + L"leftover\\app"));

    // The leftover's own files went to the bin; the links stay, and so does the folder holding them.
    EXPECT_FALSE(Exists(fixture + L"leftover\\app\\data.bin"));
    EXPECT_FALSE(Exists(fixture + L"leftover\\app\\sub"));
    EXPECT_TRUE(InTheBin(L"more.txt", more));
    EXPECT_TRUE(Exists(fixture + L"leftover\\app\\dirlink"));
    EXPECT_TRUE(Exists(fixture + L"leftover\\app\\filelink.txt"));
    EXPECT_EQ(TestSupport::ReadWholeFile(fixture + L"decoys\\tree\\keep.txt"), keep);
    EXPECT_EQ(TestSupport::ReadWholeFile(fixture + L"decoys\\tree\\deeper\\keep2.txt"), keep2);
    EXPECT_EQ(TestSupport::ReadWholeFile(fixture + L"decoys\\file.txt"), file);
    EXPECT_TRUE(log.OwnLinesContain(L"L03 UNIN ### ERROR 1920 ### RemoveDir - Error deleting \"" + fixture +
                                    L"leftover\\app\\dirlink\""));
    EXPECT_TRUE(log.OwnLinesContain(L"L03 UNIN ### ERROR 145 ###  RemoveDir - Error removing \"" + fixture +
                                    L"leftover\\app\\\""));
    // A link given as the folder itself is not entered either.
    EXPECT_FALSE(RemoveDir(fixture + L"linked-leftover"));
    EXPECT_EQ(TestSupport::ReadWholeFile(fixture + L"decoys\\tree\\keep.txt"), keep);
}

TEST(RemoveDir, RemovesAWholeTreeAndKeepsALockedFile)
{
    const TestSupport::SandboxFolder sandbox;
    const std::wstring tag = std::to_wstring(GetCurrentProcessId());
    sandbox.Create(L"gone\\a-" + tag + L".txt", "a");
    sandbox.Create(L"gone\\deep\\er\\b-" + tag + L".txt", "b");
    sandbox.Create(L"neighbour.txt", "stays");
    EXPECT_TRUE(RemoveDir(sandbox.Path(L"gone")));
    EXPECT_FALSE(Exists(sandbox.Path(L"gone")));
    EXPECT_TRUE(InTheBin(L"b-" + tag + L".txt", "b"));
    EXPECT_EQ(TestSupport::ReadWholeFile(sandbox.Path(L"neighbour.txt")), "stays");

    const std::wstring locked = sandbox.Create(L"held\\locked.txt", "in use");
    const UniqueFileHandle holder(
        CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const TestSupport::TraceLogWatch log;
    EXPECT_FALSE(RemoveDir(sandbox.Path(L"held")));
    EXPECT_EQ(TestSupport::ReadWholeFile(locked), "in use");
    EXPECT_TRUE(log.OwnLinesContain(L"L03 UNIN ### ERROR 32 ### RemoveDir - Error deleting \"" + locked + L"\""));

    // A folder already gone counts as removed; the attempt is logged.
    EXPECT_TRUE(RemoveDir(sandbox.Path(L"never")));
    EXPECT_TRUE(log.OwnLinesContain(L"L03 UNIN ### ERROR 2 ### RemoveDir - Error removing \"" +
                                    sandbox.Path(L"never\\") + L"\"") ||
                log.OwnLinesContain(L"L03 UNIN ### ERROR 3 ### RemoveDir - Error removing \"" +
                                    sandbox.Path(L"never\\") + L"\""));
    EXPECT_FALSE(RemoveDir(L""));
}
