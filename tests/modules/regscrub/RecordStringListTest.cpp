/*
 * Checks the list store in memory and on disk, with each test using its own sandbox folder. Add,
 * Remove and the find calls work on indexed entries, Load fills or merges from a file, and Save
 * writes only when there are changes. Save also takes in entries that another writer stored since,
 * deletes the file once the list has been emptied, and leaves the old file intact if it cannot be
 * replaced. Two golden entries serve as the common reference for the file format.
 */
#include "modules/regscrub/lists/RecordStringList.h"

#include "platform/Handles.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstdio>

using regscrub::ListRecord;
using regscrub::RecordStringList;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{

constexpr wchar_t kFirstText[] = L"HKEY_CURRENT_USER\\Software\\Sandbox\\App Paths\\gone.exe";
constexpr wchar_t kSecondText[] = L"HKEY_CLASSES_ROOT\\.odd Val:Content Type";
// The fields are day, clean count, boot signature and flags. They go into the golden file, so
// changing a number here or in the texts breaks the byte comparison.
constexpr ListRecord kFirstRecord{154321, 1, 0x01234567, 1};
constexpr ListRecord kSecondRecord{154300, 3, 0x89ABCDEF, 1};

void InitList(RecordStringList& list)
{
    ASSERT_TRUE(list.Init(256, "IgnoreList"));
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

TEST(RecordStringList, TwoEntriesSaveToTheGoldenBytesAndLoadBack)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    RecordStringList list;
    InitList(list);
    // Add returns the stored length including the terminator: the first text has 53 characters, so
    // 54 is expected. Zero is left free to mean that the text was refused.
    EXPECT_EQ(list.Add(kFirstText, kFirstRecord), static_cast<int>(wcslen(kFirstText) + 1));
    list.Add(kSecondText, kSecondRecord);
    EXPECT_EQ(list.Save(path.c_str()), 2);
    EXPECT_TRUE(MatchesGolden(L"regscrub\\ignorelist_two.slw2", ReadWholeFile(path)));
    EXPECT_FALSE(FileExists(path + L".tmp"));

    RecordStringList loaded;
    InitList(loaded);
    EXPECT_EQ(loaded.Load(path.c_str(), false), 2);
    // Loading does not count as a change; otherwise a Save right after a Load would rewrite the
    // file for nothing.
    EXPECT_EQ(loaded.GetChanges(), 0);
    ListRecord record;
    EXPECT_EQ(loaded.FindExact(kSecondText, &record), 1);
    EXPECT_EQ(record.cleanCount, 3u);
    EXPECT_EQ(record.bootSignature, 0x89ABCDEFu);
    // Both searches look for the same differently cased text. Only the case-blind one finds index
    // 1, while the exact one reports -1 for no match.
    EXPECT_EQ(loaded.FindNoCase(L"hkey_classes_root\\.ODD val:content type"), 1);
    EXPECT_EQ(loaded.FindExact(L"hkey_classes_root\\.ODD val:content type"), -1);
}

TEST(RecordStringList, NamesAndTextsAreChecked)
{
    RecordStringList list;
    EXPECT_FALSE(list.Init(64, ""));
    InitList(list);
    EXPECT_EQ(list.Add(L"", ListRecord{}), 0);
    // A text of exactly kMaxTextChars characters is already too long, so the longest one accepted
    // is shorter than that.
    EXPECT_EQ(list.Add(std::wstring(RecordStringList::kMaxTextChars, L'x').c_str(), ListRecord{}), 0);
    // Texts that differ only in case must hash alike, or a case-blind search through the hash
    // would miss them.
    EXPECT_EQ(regscrub::HashListText(L"HKEY_Current_User\\A"), regscrub::HashListText(L"hkey_current_user\\a"));
}

TEST(RecordStringList, SaveWithoutChangesWritesNothingAndAnEmptiedListDeletesTheFile)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    RecordStringList list;
    InitList(list);
    list.Add(kFirstText, kFirstRecord);
    ASSERT_EQ(list.Save(path.c_str()), 1);

    WriteWholeFile(path, ReadGoldenFile(L"regscrub\\ignorelist_two.slw2")); // marks a later write
    {
        RecordStringList again;
        InitList(again);
        ASSERT_EQ(again.Load(path.c_str(), false), 2);
        EXPECT_EQ(again.Save(path.c_str()), 2); // no change: the file stays as it is
        EXPECT_TRUE(MatchesGolden(L"regscrub\\ignorelist_two.slw2", ReadWholeFile(path)));
        again.Remove(0);
        // Removing entry 0 does not move the others up: the second entry is still at index 1, and
        // the emptied slot reads back as an empty text.
        again.Remove(1);
        EXPECT_EQ(again.GetText(0), L"");
        EXPECT_EQ(again.Save(path.c_str()), 0);
    }
    EXPECT_FALSE(FileExists(path));

    RecordStringList neverLoaded;
    InitList(neverLoaded);
    WriteWholeFile(path, "not a list");
    EXPECT_EQ(neverLoaded.Load(path.c_str(), false), 0);
    // The refused load left the list empty but unchanged. Save deletes the file only after a real
    // removal, so this 0 must not cost the user the file.
    EXPECT_EQ(neverLoaded.Save(path.c_str()), 0);
    EXPECT_TRUE(FileExists(path)) << "a foreign file is no empty list";
}

TEST(RecordStringList, SaveMergesWhatAnotherProcessSavedMeanwhile)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    RecordStringList mine;
    InitList(mine);
    mine.Add(kFirstText, kFirstRecord);
    ASSERT_EQ(mine.Save(path.c_str()), 1);

    RecordStringList theirs;
    InitList(theirs);
    ASSERT_EQ(theirs.Load(path.c_str(), false), 1);
    theirs.Add(kSecondText, kSecondRecord);
    Sleep(20); // the last-write time must move on
    ASSERT_EQ(theirs.Save(path.c_str()), 2);

    mine.Add(L"HKEY_CURRENT_USER\\Software\\Third", ListRecord{1, 1, 1, 1});
    // This list holds the first and third entries, while the file now holds the first and second.
    // The changed write time makes Save merge, and the shared first entry counts once, giving 3.
    EXPECT_EQ(mine.Save(path.c_str()), 3);
    RecordStringList check;
    InitList(check);
    EXPECT_EQ(check.Load(path.c_str(), false), 3);
    EXPECT_GE(check.FindExact(kSecondText), 0);
    EXPECT_GE(check.FindExact(kFirstText), 0) << "an entry both hold is kept once";
    EXPECT_EQ(check.GetEntryCount(), 3);
}

TEST(RecordStringList, LoadReadsOnlyTheAnnouncedEntriesAndSkipsOverlongOnes)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    std::string bytes = ReadGoldenFile(L"regscrub\\ignorelist_two.slw2");
    // The entry count follows the four-byte signature, low byte first, so offset 4 turns the 2
    // into a 1 while both entries stay in the file.
    bytes[4] = 1;
    WriteWholeFile(path, bytes);
    RecordStringList list;
    InitList(list);
    EXPECT_EQ(list.Load(path.c_str(), false), 1);
    EXPECT_EQ(list.GetText(0), kFirstText);

    // An entry announcing 0x8000 characters is stepped over.
    std::string overlong = "SLW2";
    // The explicit length of 4 is needed because these literals contain zero bytes, at which a
    // plain conversion to std::string would stop.
    overlong += std::string("\x02\x00\x00\x00", 4);
    // An entry is a four-byte length, 20 further header bytes and then the text. 0x8000 characters
    // of two bytes each take 0x10000 bytes, so the reader must skip exactly that many to land on
    // the next entry.
    overlong += std::string("\x00\x80\x00\x00", 4) + std::string(20, '\0') + std::string(0x10000, 'a');
    // Cuts the first golden entry out after the 8-byte file header: 24 header bytes plus 54
    // characters with the terminator, 132 bytes in all.
    overlong += bytes.substr(8, 24 + 2 * (wcslen(kFirstText) + 1));
    WriteWholeFile(path, overlong);
    RecordStringList second;
    InitList(second);
    EXPECT_EQ(second.Load(path.c_str(), false), 1);
    EXPECT_EQ(second.GetText(0), kFirstText);
}

// A store of a hundred thousand entries loads whole, and a merge into a list
// that holds half of them adds only the other half.
TEST(RecordStringList, AHundredThousandEntriesLoadAndMerge)
{
    constexpr int kCount = 100000;
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    const auto text = [](int index) { return L"HKEY_CURRENT_USER\\Software\\Entry " + std::to_wstring(index); };
    RecordStringList written;
    ASSERT_TRUE(written.Init(64, "IgnoreList"));
    for (int index = 0; index < kCount; ++index)
    {
        written.Add(text(index).c_str(), ListRecord{static_cast<uint32_t>(index), 1, 0, 1});
    }
    ASSERT_EQ(written.Save(path.c_str()), kCount);

    RecordStringList loaded;
    ASSERT_TRUE(loaded.Init(64, "IgnoreList"));
    const ULONGLONG started = GetTickCount64();
    EXPECT_EQ(loaded.Load(path.c_str(), false), kCount);
    std::printf("%d entries loaded in %llu ms\n", kCount, GetTickCount64() - started);
    ListRecord record;
    // Entries keep their order through Save and Load, so the text built from a number is found at
    // that same index.
    EXPECT_EQ(loaded.FindExact(text(kCount - 1).c_str(), &record), kCount - 1);
    EXPECT_EQ(record.day, static_cast<uint32_t>(kCount - 1));

    RecordStringList half;
    ASSERT_TRUE(half.Init(64, "IgnoreList"));
    // Only even numbers go in, so the merge finds 50000 texts already present and must add the
    // 50000 odd ones. Load with true returns the number added, not the number read.
    for (int index = 0; index < kCount; index += 2)
    {
        half.Add(text(index).c_str(), ListRecord{});
    }
    const ULONGLONG merging = GetTickCount64();
    EXPECT_EQ(half.Load(path.c_str(), true), kCount / 2);
    std::printf("%d entries merged in %llu ms\n", kCount, GetTickCount64() - merging);
    EXPECT_EQ(half.GetEntryCount(), kCount);
    EXPECT_EQ(half.FindExact(text(0).c_str()), 0);
}

TEST(RecordStringList, FailedSaveKeepsTheOldFile)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"IgnoreList.slw2";
    WriteWholeFile(path, ReadGoldenFile(L"regscrub\\ignorelist_two.slw2"));
    RecordStringList list;
    InitList(list);
    ASSERT_EQ(list.Load(path.c_str(), false), 2);
    list.Remove(0);
    list.Remove(1);
    // One live entry keeps Save on the path that writes a file; with both entries merely removed
    // it would try to delete the file instead.
    list.Add(L"HKEY_CURRENT_USER\\Software\\New", ListRecord{});
    {
        // Another program holds the file without sharing: the rename fails.
        UniqueFileHandle held(
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.IsValid());
        EXPECT_EQ(list.Save(path.c_str()), RecordStringList::kSaveFailed);
    }
    // This check stands outside the block because the handle above shares nothing, and the file
    // cannot be opened for reading until it is closed.
    EXPECT_TRUE(MatchesGolden(L"regscrub\\ignorelist_two.slw2", ReadWholeFile(path)));
    EXPECT_FALSE(FileExists(path + L".tmp"));
}
