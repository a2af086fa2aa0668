// Folder helpers against Wine's file system, in sandbox folders; the link
// fixture in bin\fixtures\folderlink is a directory link made at build time.
#include "foundation/system/FolderTools.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"

#include "platform/Handles.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using TestSupport::SandboxFolder;

namespace
{
// Checks the wildcard, folder creation, lock, size and clean-up helpers against real files. Most
// tests build their own tree in a SandboxFolder, call one helper and look at the result through
// Exists or Keys. The link test works in a fixture folder beside the program instead, so it sets
// up the folders it needs and clears up after itself.
bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The paths come out in the map's own iteration order, so an expected list must be written or
// sorted in that order.
std::vector<std::wstring> Keys(const FileSizeMap& sizes)
{
    std::vector<std::wstring> keys;
    for (const auto& entry : sizes)
        keys.push_back(entry.first);
    return keys;
}
} // namespace

TEST(WildcardMatch, PatternsOfTheJunkFilters)
{
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* text;
        bool matches;
    };
    // In "~x.tmp.tmp" the star has to reach past the first ".tmp", so a matcher that settles for
    // the earliest fit would fail. For "a*b*c" the text "axxbyyb" has no "c" left after a "b". The
    // row "?*" shows that a question mark needs a character even before a star.
    const Case cases[] = {
        {L"*.log", L"a.log", true},
        {L"*.log", L"a.log1", false},
        {L"a?c", L"abc", true},
        {L"a?c", L"ac", false},
        {L"*", L"", true},
        {L"a", L"", false},
        {L"", L"", true},
        {L"", L"a", false},
        {L"*.LOG", L"a.log", false}, // case-sensitive
        {L"*.tmp", L"~x.tmp.tmp", true},
        {L"a*b*c", L"axxbyybzc", true},
        {L"a*b*c", L"axxbyyb", false},
        {L"*a*", L"bab", true},
        {L"**x", L"abx", true},
        {L"?*", L"", false},
        {L"abc*", L"abc", true},
        {L"*~", L"file.txt~", true},
        {nullptr, nullptr, true},
    };
    for (const Case& c : cases)
    {
        // A null pattern or text gets a substitute here, because a std::wstring must not be built
        // from a null pointer.
        SCOPED_TRACE(std::wstring(c.pattern ? c.pattern : L"(null)") + L" / " + (c.text ? c.text : L"(null)"));
        // WildcardMatch returns 0 for a match, hence the comparison.
        EXPECT_EQ(WildcardMatch(c.pattern, c.text) == 0, c.matches);
    }
}

TEST(FolderTools, CreateDirectoryRecursiveMakesEveryMissingLevel)
{
    const SandboxFolder sandbox;
    EXPECT_TRUE(CreateDirectoryRecursive(sandbox.Path(L"one\\two\\three")));
    EXPECT_TRUE(Exists(sandbox.Path(L"one\\two\\three")));
    EXPECT_TRUE(CreateDirectoryRecursive(sandbox.Path(L"one\\two\\three\\"))) << "already there";
    EXPECT_FALSE(CreateDirectoryRecursive(L""));

    // A file in the way is no folder.
    sandbox.Create(L"file");
    EXPECT_FALSE(CreateDirectoryRecursive(sandbox.Path(L"file\\below")));
}

TEST(FolderTools, IsFileLockedOnlyForAnExistingFileHeldByOthers)
{
    const SandboxFolder sandbox;
    const std::wstring file = sandbox.Create(L"held.txt", "x");
    // A missing file cannot be opened either, yet that must not count as locked.
    EXPECT_FALSE(IsFileLocked(sandbox.Path(L"missing.txt")));
    EXPECT_FALSE(IsFileLocked(file));
    {
        // Share mode 0 refuses other opens while this handle lives. The inner block closes it
        // before the last check.
        const UniqueHandle held(
            CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_TRUE(IsFileLocked(file));
    }
    EXPECT_FALSE(IsFileLocked(file)) << "free again";
}

TEST(FolderTools, CollectFileSizesSkipsNamesAndEntersSubFoldersOnlyWhenAsked)
{
    const SandboxFolder first;
    first.Create(L"a.txt", "12345");
    first.Create(L"THUMBS.DB", "xx");
    first.Create(L"sub\\b.txt", "123");
    first.Create(L"sub\\deeper\\c.txt", "");

    // The skip list is in lower case and the file is THUMBS.DB, so names must be compared without
    // regard to case.
    const FileSizeMap flat = CollectFileSizes(first.Path(), false, {L"thumbs.db"});
    EXPECT_EQ(Keys(flat), (std::vector<std::wstring>{first.Path(L"a.txt")}));
    EXPECT_EQ(flat.at(first.Path(L"a.txt")), 5u);

    // The empty c.txt is expected too: a size of 0 still makes an entry.
    const FileSizeMap deep = CollectFileSizes(first.Path(), true, {L"thumbs.db"});
    EXPECT_EQ(Keys(deep), (std::vector<std::wstring>{first.Path(L"a.txt"), first.Path(L"sub\\b.txt"),
                                                     first.Path(L"sub\\deeper\\c.txt")}));
    EXPECT_EQ(deep.at(first.Path(L"sub\\b.txt")), 3u);
    // Without a skip list the file appears, which shows that the list alone kept it out above.
    EXPECT_EQ(CollectFileSizes(first.Path(), true, {}).count(first.Path(L"THUMBS.DB")), 1u);

    EXPECT_TRUE(CollectFileSizes(first.Path(L"missing"), true, {}).empty());

    // The union of two folders; the same path named twice is one entry.
    const SandboxFolder second;
    second.Create(L"d.txt", "1");
    // The sub-folder is given with and without a trailing backslash, and both spellings must lead
    // to the same key. Its "deeper" folder stays out because the call is not recursive.
    const FileSizeMap both = CollectFileSizes({first.Path(L"sub"), second.Path(), first.Path(L"sub\\")}, false, {});
    std::vector<std::wstring> expected{first.Path(L"sub\\b.txt"), second.Path(L"d.txt")};
    // Which sandbox path sorts first is not fixed, so the expected list is sorted to match the
    // map.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Keys(both), expected);
}

TEST(FolderTools, RemoveEmptyFoldersRemovesAWhollyEmptyTreeWithItsRoot)
{
    const SandboxFolder sandbox;
    sandbox.CreateFolder(L"root\\a\\b\\c");
    sandbox.CreateFolder(L"root\\d");
    // Folders have to go from the inside out: "a" is empty only once "c" and then "b" are gone.
    RemoveEmptyFolders(sandbox.Path(L"root"));
    EXPECT_FALSE(Exists(sandbox.Path(L"root")));
    RemoveEmptyFolders(L""); // nothing to do, and nothing done
    EXPECT_TRUE(Exists(sandbox.Path()));
}

// The named root holds empty folders, a folder with a file, and a link to a
// folder outside it that holds an empty folder; beside the root is an empty decoy.
TEST(FolderTools, RemoveEmptyFoldersStaysInsideTheRootAndNeverFollowsALink)
{
    const std::wstring fixture = TestSupport::ProgramFolder() + L"fixtures\\folderlink\\";
    const std::wstring root = fixture + L"root\\";
    const DWORD link = GetFileAttributesW((root + L"link").c_str());
    // This check must come before the next one: INVALID_FILE_ATTRIBUTES has every bit set, so a
    // missing link would pass as a reparse point.
    ASSERT_NE(link, INVALID_FILE_ATTRIBUTES) << "the build makes root\\link";
    ASSERT_TRUE(link & FILE_ATTRIBUTE_REPARSE_POINT) << "root\\link is a directory link";
    // Folders left over from an earlier run do no harm, since CreateDirectoryRecursive also
    // succeeds for those that exist.
    for (const wchar_t* folder : {L"target\\EmptyBehindLink", L"outsideEmpty", L"root\\a\\b\\c", L"root\\keep\\deep",
                                  L"root\\keep\\emptySibling"})
        ASSERT_TRUE(CreateDirectoryRecursive(fixture + folder)) << folder;
    const std::wstring kept = root + L"keep\\deep\\file.txt";
    {
        // CREATE_ALWAYS replaces a leftover file, and the block closes the handle before the
        // clean-up runs.
        const UniqueHandle file(CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
    }
    // Without this proof that the link resolves, finding the folder behind it untouched later
    // would say nothing about whether links are followed.
    ASSERT_TRUE(Exists(root + L"link\\EmptyBehindLink")) << "reached through the link";

    RemoveEmptyFolders(root);

    EXPECT_FALSE(Exists(root + L"a"));
    EXPECT_FALSE(Exists(root + L"keep\\emptySibling"));
    EXPECT_TRUE(Exists(kept));
    EXPECT_TRUE(Exists(root + L"keep\\deep"));
    EXPECT_TRUE(Exists(root)) << "it holds the link and a file";
    EXPECT_TRUE(Exists(root + L"link"));
    EXPECT_TRUE(Exists(fixture + L"target\\EmptyBehindLink")) << "the link was followed";
    EXPECT_TRUE(Exists(fixture + L"outsideEmpty")) << "outside the root";

    // The order matters, as RemoveDirectoryW removes only empty folders: first the file, then
    // "deep", then "keep". The root and its link stay for the next run.
    DeleteFileW(kept.c_str());
    RemoveDirectoryW((root + L"keep\\deep").c_str());
    RemoveDirectoryW((root + L"keep").c_str());
}
