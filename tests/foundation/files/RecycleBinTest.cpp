// The recycle bin for real: the test wrapper points Wine's trash into the
// prefix (C:\xdg-data), where the recycled file is found again.
#include "foundation/files/RecycleBin.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace
{
constexpr wchar_t kTrashFiles[] = L"C:\\xdg-data\\Trash\\files\\";
constexpr wchar_t kTrashInfo[] = L"C:\\xdg-data\\Trash\\info\\";
} // namespace

TEST(RecycleBin, MovesTheFileIntoTheBinAndAnswersFalseForAMissingOne)
{
    const TestSupport::SandboxFolder sandbox(L"C:\\");
    // A name of this run's own: the bin keeps what earlier runs left under theirs (a process id comes again),
    // and a name taken there is binned under another.
    const std::wstring name =
        L"recycled-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L".txt";
    const std::wstring path = sandbox.Create(name, "kept in the bin");
    const std::wstring keep = sandbox.Create(L"neighbour.txt", "stays");

    ASSERT_TRUE(DeleteToRecycleBin(path));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    const std::wstring binned = kTrashFiles + name;
    EXPECT_EQ(TestSupport::ReadWholeFile(binned), "kept in the bin");
    DeleteFileW(binned.c_str());
    DeleteFileW((kTrashInfo + name + L".trashinfo").c_str());
    EXPECT_EQ(TestSupport::ReadWholeFile(keep), "stays");

    EXPECT_FALSE(DeleteToRecycleBin(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteToRecycleBin(L""));
    EXPECT_FALSE(DeleteToRecycleBin(sandbox.Path(L"*.txt")));
    EXPECT_EQ(TestSupport::ReadWholeFile(keep), "stays") << "a pattern never recycles what it matches";
}
