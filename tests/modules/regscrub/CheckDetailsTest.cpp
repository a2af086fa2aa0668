/*
 * Checks a two-level list of results, made of entries and their sub-entries, through its
 * addressing, active flags, sorting and result file. The file tests save a small list with a fixed
 * time, compare the bytes with a golden file and load them into a second object. A load answers
 * with the file's age in seconds, or -1 when it refuses the file and keeps the object's earlier
 * content. Stored positions follow the order of adding, while sorting changes just the displayed
 * positions, so the last bool of many calls decides which of the two an index means.
 */
#include "modules/common/checkdetails/CheckDetails.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{

// A fixed time in seconds keeps the saved bytes equal to the golden file from run to run; the
// loads count their age from it.
constexpr int64_t kSavedAt = 1700000000;

// Shared by the golden and the truncation test. The texts hold markup characters, quotes, a line
// break and a letter outside ASCII, so the file has to escape and encode them. A change here needs
// a new golden file.
void FillTwoEntries(CCheckDetails& details)
{
    details.SetLabels(L"Registry entry", L"Values", L"Size", L"Clean");
    // Parent -1 adds a top-level entry, and the returned index serves as parent for the next two.
    const int32_t first = details.AddEntry(L"HKEY_CURRENT_USER\\Software\\A & B", L"2", true, -1, true);
    // The result counts within the parent: its first sub-entry is 0, its second 1.
    EXPECT_EQ(details.AddEntry(L"Value <1>", L"x", true, first, true), 0);
    EXPECT_EQ(details.AddEntry(L"Line\nbreak", L"", false, first, false), 1);
    // No entry 7 exists, so this becomes a top-level entry as with -1, and gets index 1.
    EXPECT_EQ(details.AddEntry(L"Empty \"quoted\" \u00e9", L"1.5 GB", false, 7, true), 1);
}

std::vector<std::wstring> DisplayedNames(const CCheckDetails& details)
{
    std::vector<std::wstring> names;
    for (int32_t position = 0; position < details.GetCount(-1, false); ++position)
    {
        // The last argument true reads by displayed position, so the names come in the order of
        // the latest sort.
        names.push_back(details.GetName(position, -1, true));
    }
    return names;
}

} // namespace

TEST(CheckDetails, SavedFileMatchesTheGoldenAndLoadsBack)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"regscrub.result";
    CCheckDetails details;
    FillTwoEntries(details);
    details.SortByName(false); // display order is not saved
    details.SaveToFile(path, kSavedAt);
    EXPECT_TRUE(MatchesGolden(L"regscrub\\checkdetails_two.result", ReadWholeFile(path)));

    CCheckDetails loaded;
    // Loaded 90 seconds after the saved time, so the age is 90.
    EXPECT_EQ(loaded.LoadFromFile(path, kSavedAt + 90), 90);
    EXPECT_EQ(loaded.GetCount(-1, false), 2);
    EXPECT_EQ(loaded.GetCount(0, false), 2);
    EXPECT_EQ(loaded.GetCount(1, false), 0);
    EXPECT_EQ(loaded.GetName(0, 1, false), L"Line\nbreak");
    EXPECT_FALSE(loaded.IsActive(0, 1, false));
    EXPECT_EQ(loaded.GetName(1, -1, false), L"Empty \"quoted\" \u00e9");
    std::wstring name, count, additional, checkBox;
    loaded.GetLabels(&name, &count, &additional, &checkBox);
    EXPECT_EQ(name + L"|" + count + L"|" + additional + L"|" + checkBox, L"Registry entry|Values|Size|Clean");
}

TEST(CheckDetails, EmptyResultFileAndOddContent)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"empty.result";
    CCheckDetails details;
    details.SetLabels(L"Registry entry", L"", L"", L"Clean");
    details.SaveToFile(path, kSavedAt);
    EXPECT_TRUE(MatchesGolden(L"regscrub\\checkdetails_empty.result", ReadWholeFile(path)));
    CCheckDetails loaded;
    // An empty list is a valid file: age 0 is a success, unlike the -1 of a refused one.
    EXPECT_EQ(loaded.LoadFromFile(path, kSavedAt), 0);
    EXPECT_EQ(loaded.GetCount(-1, false), 0);

    // Of the four children two are kept: "kept", inactive because its act is 2, and "no act",
    // active because it has none, though its element is not called detail. The two without a name
    // are dropped, one of them together with its sub-entry.
    const std::string odd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SimpleXMLElement>\r\n<details>\r\n"
                            "<detail><name>kept</name><act>2</act><subs>0</subs></detail>\r\n"
                            "<other><name>no act</name></other>\r\n"
                            "<detail><name></name><subs><sub><name>dropped</name></sub></subs></detail>\r\n"
                            "<detail><add>nameless</add></detail>\r\n"
                            "</details>\r\n</SimpleXMLElement>\r\n";
    const std::wstring oddPath = folder.Create(L"odd.result", odd);
    // A week has 7 * 24 * 3600 = 604800 seconds. The file still loads, but its age keeps it from
    // being reused.
    EXPECT_GT(loaded.LoadFromFile(oddPath, kSavedAt), 604800) << "no time: too old";
    EXPECT_EQ(loaded.GetCount(-1, false), 2);
    EXPECT_FALSE(loaded.IsActive(0, -1, false));
    EXPECT_TRUE(loaded.IsActive(1, -1, false));

    const std::wstring broken = folder.Create(L"broken.result", "<SimpleXMLElement><details>");
    EXPECT_EQ(loaded.LoadFromFile(broken, kSavedAt), -1);
    EXPECT_EQ(loaded.GetCount(-1, false), 2) << "a failed load leaves the object alone";
    EXPECT_EQ(loaded.LoadFromFile(folder.Path() + L"missing.result", kSavedAt), -1);

    // A file over the limit is not read, whatever it holds.
    std::string oversized = odd;
    // Spaces between two elements leave the XML well formed, so the size alone can be the reason
    // for the refusal.
    oversized.insert(oversized.find("<details>"), CCheckDetails::kMaxResultFileBytes, ' ');
    const std::wstring oversizedPath = folder.Create(L"oversized.result", oversized);
    EXPECT_EQ(loaded.LoadFromFile(oversizedPath, kSavedAt), -1);
    EXPECT_EQ(loaded.GetCount(-1, false), 2);
}

// A file cut short anywhere before its closing tag (a full disk, a crash in the
// write) is refused whole: a detail cut before its tick would read as ticked.
TEST(CheckDetails, ATruncatedFileIsNotRead)
{
    SandboxFolder folder;
    const std::wstring path = folder.Path() + L"whole.result";
    CCheckDetails details;
    FillTwoEntries(details);
    details.SaveToFile(path, kSavedAt);
    const std::string whole = ReadWholeFile(path);
    const size_t closed = whole.rfind("</SimpleXMLElement>");
    ASSERT_NE(closed, std::string::npos);
    CCheckDetails loaded;
    // One entry against the file's two: a count of 1 shows that a refused load replaced nothing.
    loaded.AddEntry(L"before", L"1", false, -1, true);
    // Runs from the empty file to the one that lacks just the last character of the closing tag.
    // The asserts stop at the first cut that fails, which the message names.
    for (size_t cut = 0; cut < closed + std::strlen("</SimpleXMLElement>"); ++cut)
    {
        const std::wstring cutPath = folder.Create(L"cut.result", whole.substr(0, cut));
        ASSERT_EQ(loaded.LoadFromFile(cutPath, kSavedAt), -1) << "cut at " << cut;
        ASSERT_EQ(loaded.GetCount(-1, false), 1) << "a refused file leaves the object alone";
    }
    // Only the line end after the closing tag missing: the file is whole.
    const std::wstring unended = folder.Create(L"unended.result", whole.substr(0, closed + 19));
    EXPECT_EQ(loaded.LoadFromFile(unended, kSavedAt), 0);
    EXPECT_EQ(loaded.GetCount(-1, false), 2);
}

TEST(CheckDetails, AddressingAndActiveFlags)
{
    CCheckDetails details;
    const int32_t entry = details.AddEntry(L"entry", L"", true, -1, true);
    details.AddEntry(L"a", L"", true, entry, true);
    details.AddEntry(L"b", L"", true, entry, true);
    // The entry has sub-entries 0 and 1, so 2 is one past the last and means the entry itself, as
    // -1 does.
    EXPECT_EQ(details.GetName(entry, 2, false), L"entry") << "sub == subCount addresses the entry";
    EXPECT_EQ(details.GetName(5, -1, false), L"");
    // An entry index out of range counts the top level, as -1 does; here that is one entry.
    EXPECT_EQ(details.GetCount(5, false), 1);
    EXPECT_FALSE(details.IsActive(-1, -1, false));

    // The entry's flag follows its sub-entries: it stays on while b is active, goes off with b,
    // and comes back when b is set again.
    details.SetActive(false, entry, 0, false);
    EXPECT_TRUE(details.IsActive(entry, -1, false)) << "another sub-entry is still active";
    details.SetActive(false, entry, 1, false);
    EXPECT_FALSE(details.IsActive(entry, -1, false)) << "the last active sub-entry cleared";
    details.SetActive(true, entry, 1, false);
    EXPECT_TRUE(details.IsActive(entry, -1, false));
    // Addressed to the entry, the change goes down to its sub-entries; b had just been set again.
    details.SetActive(false, entry, 2, false);
    EXPECT_FALSE(details.IsActive(entry, 0, false));
    EXPECT_FALSE(details.IsActive(entry, 1, false));
    // Sub-index 9 is far past the end and still reaches the entry.
    details.SetAdditional(L"12 kB", entry, 9, false);
    EXPECT_EQ(details.GetAdditional(entry, -1, false), L"12 kB");

    int32_t foundEntry = 0, foundSub = 0;
    // A second entry of the same name, at index 1 and without sub-entries, shows the search order.
    // Asked for "b" as well, the search passes it over and finds entry 0.
    details.AddEntry(L"entry", L"", true, -1, true);
    EXPECT_TRUE(details.FindEntry(&foundEntry, &foundSub, L"entry", L""));
    EXPECT_EQ(foundEntry, 1) << "searched from the last";
    EXPECT_TRUE(details.FindEntry(&foundEntry, &foundSub, L"entry", L"b"));
    EXPECT_EQ(foundEntry, 0);
    EXPECT_EQ(foundSub, 1);
    // Names are compared with case here, unlike in SortByName.
    EXPECT_FALSE(details.FindEntry(&foundEntry, &foundSub, L"Entry", L""));
    // Without a place for the entry index the search answers false, even for a name that exists.
    EXPECT_FALSE(details.FindEntry(nullptr, &foundSub, L"entry", L""));
}

TEST(CheckDetails, SizeTextsAndSortModes)
{
    // Units are powers of 1024: 1.5 GB is 1.5 * 1024 * 1024 * 1024 = 1610612736. A text lacking
    // either the number or the unit has no size.
    const std::pair<const wchar_t*, uint64_t> sizes[] = {
        {L"1.5 GB", 1610612736ull},
        {L"12 kB", 12288ull},
        {L"700 Byte", 700ull},
        {L"2 TB", 2199023255552ull},
        {L"GB", CCheckDetails::kNoSize},
        {L"12", CCheckDetails::kNoSize},
        {L" GB", CCheckDetails::kNoSize},
    };
    for (const auto& [text, bytes] : sizes)
    {
        EXPECT_EQ(CCheckDetails::ParseSizeText(text), bytes) << text;
    }

    // Additional texts for entries e0, e1 and so on, and the names in the order an ascending sort
    // must display them.
    struct Case
    {
        std::vector<const wchar_t*> additional;
        std::vector<std::wstring> ascending;
    };
    // Plain numbers sort by value, 0, 9, 10, where text order would put 10 before 9. A number
    // beside a word comes first. Sizes sort by bytes: 900 kB is 921600 and 2 MB is 2097152, so e1
    // leads although "2" precedes "9" as text.
    const Case cases[] = {
        {{L"10", L"9", L"0"}, {L"e2", L"e1", L"e0"}},
        {{L"10", L"abc"}, {L"e0", L"e1"}},
        {{L"2 MB", L"900 kB"}, {L"e1", L"e0"}},
    };
    for (const Case& c : cases)
    {
        CCheckDetails details;
        for (size_t i = 0; i < c.additional.size(); ++i)
        {
            details.AddEntry(L"e" + std::to_wstring(i), c.additional[i], true, -1, true);
        }
        details.SortByAdditional(true);
        EXPECT_EQ(DisplayedNames(details), c.ascending) << c.additional[0];
    }

    CCheckDetails details;
    details.AddEntry(L"same", L"first", true, -1, true);
    details.AddEntry(L"b", L"", false, -1, true);
    details.AddEntry(L"SAME", L"second", true, -1, true);
    // "same" and "SAME" count as equal here, so the order of adding decides between them.
    details.SortByName(true);
    EXPECT_EQ(details.GetName(0, -1, true), L"b");
    EXPECT_EQ(details.GetAdditional(1, -1, true), L"first") << "equal names keep their order";
    EXPECT_EQ(details.GetAdditional(2, -1, true), L"second");
    // Descending puts the active entries first, so the inactive b moves to the last position.
    // EntryAtPosition turns that position 2 back into b's stored index 1.
    details.SortByActive(false);
    EXPECT_EQ(details.GetName(2, -1, true), L"b");
    EXPECT_EQ(details.EntryAtPosition(2), 1);
}

TEST(CheckDetails, SavedResultsAreReusedForLessThanAWeek)
{
    // The limits are open on both sides: 1 and 604799 pass, 0 and 604800 do not. Negative ages are
    // refused, which covers both the -1 of a failed load and a saved time later than now.
    const std::pair<int32_t, bool> ages[] = {{0, false},      {1, true},   {604799, true},
                                             {604800, false}, {-5, false}, {-1, false}};
    for (const auto& [age, reusable] : ages)
    {
        EXPECT_EQ(CCheckDetails::IsReusableAge(age), reusable) << age;
    }
}
