// Directory enumeration against real folders in a sandbox of the test prefix.
#include "foundation/paths/KvFileFind.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using KvOSAL::KvFileFind;
using KvOSAL::KvFileSystemItem;
using KvOSAL::KvPath;

namespace
{
void WriteFile(const std::wstring& path, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged, so the file size equals the string's length. The
    // stream closes on return, before a walk reads the sizes.
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out << bytes;
}

// Plain values copied out of an item, so that they can be compared after the finder is gone.
struct Seen
{
    bool directory = false;
    bool dot = false;
    unsigned long long size = 0;
    DWORD attributes = 0;
};

// Every item of one walk by its path.
std::map<std::wstring, Seen> Walk(const std::wstring& folder, const wchar_t* pattern)
{
    std::map<std::wstring, Seen> items;
    // The constructor already stands on the first item, so HasItem is asked before the first
    // FindNext. The result of FindNext is dropped because HasItem tells when the walk is over. A
    // folder without items gives an empty map.
    for (KvFileFind find(KvPath(folder.c_str()), pattern); find.HasItem(); (void)find.FindNext())
    {
        const KvFileSystemItem& item = find.GetItem();
        // Keyed by the full path, so the order in which the system lists the entries does not
        // matter.
        items[item.GetPath().GetPath()] = {item.IsDirectory(), item.IsDotEntry(), item.GetSize(), item.GetAttributes()};
    }
    return items;
}

class FileFind : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectoryW(m_sandbox.Path(L"alpha").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(m_sandbox.Path(L"beta.d").c_str(), nullptr));
        WriteFile(m_sandbox.Path(L"x.dll"), "12345");
        // 70000 bytes do not fit in 16 bits, so a size cut to that width would show.
        WriteFile(m_sandbox.Path(L"notes.txt"), std::string(70000, 'n'));
        WriteFile(m_sandbox.Path(L"noext"), "");
        ASSERT_TRUE(SetFileAttributesW(m_sandbox.Path(L"notes.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Windows does not delete a read-only file, so the attribute set in SetUp is taken back before
    // the sandbox is destroyed.
    void TearDown() override { SetFileAttributesW(m_sandbox.Path(L"notes.txt").c_str(), FILE_ATTRIBUTE_NORMAL); }

    TestSupport::SandboxFolder m_sandbox;
};
} // namespace

TEST_F(FileFind, StarYieldsDotEntriesFoldersWithBackslashAndFilesWithTheirRecord)
{
    const std::map<std::wstring, Seen> items = Walk(m_sandbox.Path(), L"*");
    struct Case
    {
        const wchar_t* path;
        bool directory;
        bool dot;
        unsigned long long size;
    };
    // The folder beta.d has a dot in its name and the file noext has none, so neither may be
    // classed by its name. Folders are expected with a trailing backslash, files without.
    const Case cases[] = {
        {L".\\", true, true, 0},       {L"..\\", true, true, 0},    {L"alpha\\", true, false, 0},
        {L"beta.d\\", true, false, 0}, {L"x.dll", false, false, 5}, {L"notes.txt", false, false, 70000},
        {L"noext", false, false, 0},
    };
    // Equal counts, together with every expected path being found below, rule out extra items.
    ASSERT_EQ(items.size(), std::size(cases));
    for (const Case& c : cases)
    {
        const auto found = items.find(m_sandbox.Path(c.path));
        ASSERT_NE(found, items.end()) << c.path;
        EXPECT_EQ(found->second.directory, c.directory) << c.path;
        EXPECT_EQ(found->second.dot, c.dot) << c.path;
        // Sizes are compared for files only; the 0 in the folder rows is just a filler.
        if (!c.directory)
        {
            EXPECT_EQ(found->second.size, c.size) << c.path;
        }
    }
    // at() throws for an absent key, but the loop above has already required both paths.
    EXPECT_TRUE(items.at(m_sandbox.Path(L"notes.txt")).attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(items.at(m_sandbox.Path(L"x.dll")).attributes & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FileFind, PatternGivesFolderAndFileName)
{
    const std::map<std::wstring, Seen> items = Walk(m_sandbox.Path(), L"*.dll");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.begin()->first, m_sandbox.Path(L"x.dll"));
    // A pattern without a wildcard picks out a single folder, and its path still gets the trailing
    // backslash.
    EXPECT_EQ(Walk(m_sandbox.Path(), L"alpha").count(m_sandbox.Path(L"alpha\\")), 1u);
}

TEST_F(FileFind, MissingFolderHasNoItem)
{
    // A finder that found nothing can still be asked: it has no item, does not advance, keeps an
    // error code and hands out an item that does not exist.
    KvFileFind find(KvPath(m_sandbox.Path(L"missing\\").c_str()), L"*");
    EXPECT_FALSE(find.HasItem());
    EXPECT_FALSE(find.FindNext());
    EXPECT_NE(find.GetLastErrorCode(), 0u);
    EXPECT_FALSE(find.GetItem().Exists());
}

TEST_F(FileFind, NamesEndingInBlanksArePassedOver)
{
    // Only the long-path form can make such a name; the ordinary path of it names another file.
    const std::wstring blank = L"\\\\?\\" + m_sandbox.Path(L"trail ");
    // The handle is a temporary that closes at the end of this condition, so the file is no longer
    // open when it is listed and deleted. Where creation fails the test is skipped.
    if (!UniqueFileHandle(
            CreateFileW(blank.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)))
        GTEST_SKIP() << "the file system refuses names that end in a blank";
    const std::map<std::wstring, Seen> items = Walk(m_sandbox.Path(), L"*");
    EXPECT_EQ(items.count(m_sandbox.Path(L"trail ")), 0u);
    // Shows that the walk itself worked, so the missing entry above is not due to an empty result.
    EXPECT_EQ(items.count(m_sandbox.Path(L"x.dll")), 1u);
    // Needs the long-path form again, since an ordinary path loses its trailing blank.
    DeleteFileW(blank.c_str());
}

TEST_F(FileFind, RefreshLooksUpFilesAndFolders)
{
    // Made from a path alone, without a walk, so the item's details have to come from Refresh.
    KvFileSystemItem file(KvPath(m_sandbox.Path(L"notes.txt").c_str()));
    file.Refresh();
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_EQ(file.GetSize(), 70000u);

    KvFileSystemItem folder(KvPath(m_sandbox.Path(L"alpha\\").c_str()));
    folder.Refresh();
    EXPECT_TRUE(folder.Exists());
    EXPECT_TRUE(folder.IsDirectory());
    // The path ends in a backslash, with which FindFirstFileW finds nothing, yet the record must
    // hold the folder's bare name.
    EXPECT_STREQ(folder.GetFindData().cFileName, L"alpha");

    KvFileSystemItem missing(KvPath(m_sandbox.Path(L"gone.txt").c_str()));
    missing.Refresh();
    EXPECT_FALSE(missing.Exists());
    KvFileSystemItem empty;
    empty.Refresh();
    EXPECT_FALSE(empty.Exists());
}

// Decided from the text alone, as none of these paths is created. Without a trailing backslash the
// last part counts as a file name, so C:\a\b is not a folder path.
TEST(FolderPath, NeedsAFolderAndNoFileName)
{
    const struct
    {
        const wchar_t* path;
        bool folder;
    } cases[] = {
        {L"C:\\a\\b\\", true}, {L"C:\\", true},          {L"\\\\server\\share\\", true},
        {L"C:\\a\\b", false},  {L"C:\\a\\x.dll", false}, {L"", false},
        {L"x.dll", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvOSAL::IsFolderPath(KvPath(c.path)), c.folder) << c.path;
}
