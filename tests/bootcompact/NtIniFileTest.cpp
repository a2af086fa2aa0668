// The boot compaction configuration file as Bootcompact reads and rewrites it:
// real files in a sandbox folder, read through Wine's own NT file calls.
#include "bootcompact/core/NtIniFile.h"
#include "bootcompact/core/BootConfig.h"
#include "bootcompact/core/Locking.h"
#include "bootcompact/harness/HarnessLayer.h"
#include "tests/bootcompact/BootcompactFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

using namespace bootcompact;
using namespace bootcompact_test;
using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;
using TestSupport::WriteWholeFile;

namespace
{
// The keys Hivetidy writes, in its order, through the platform's private-profile writer.
const std::vector<std::pair<std::wstring, std::pair<std::wstring, std::wstring>>> kHivetidyWrites = {
    {L"Session", {L"SessionID", L"2026-12-15 09-05-07"}},
    {L"Session", {L"HostPath", L"C:\\Program Files\\Altivo\\Altivo.exe"}},
    {L"Session", {L"HostRegKey", L"SOFTWARE\\Corvanti\\Altivo"}},
    {L"Session", {L"ModuleRegKey", L"VorEvurezDll"}},
    {L"HiveFiles", {L"KeyName00", L"\\REGISTRY\\MACHINE\\SOFTWARE"}},
    {L"HiveFiles", {L"FileName00", L"\\Device\\HarddiskVolume1\\Windows\\System32\\config\\SOFTWARE"}},
    {L"HiveFiles", {L"FileBakName00", L"None"}},
    {L"HiveFiles", {L"FileLogName00", L"None"}},
    {L"HiveFiles", {L"FileLog1Name00", L"None"}},
    {L"HiveFiles", {L"FileLog2Name00", L"None"}},
    {L"HiveFiles", {L"FileSizeWin00", L"41156608"}},
    {L"HiveFiles", {L"FileSizeNt00", L"0"}},
    {L"Translation",
     {L"IDR_DEFRAG_EXE_START_MESSAGE", L"Start Altivo Registry Defrag, press ENTER to start or ESC to abort."}},
    {L"Translation", {L"IDR_DEFRAG_EXE_COMPLETE", L"Operation complete."}},
    {L"Session", {L"Mode", L"RegCompact"}},
    {L"Session", {L"RequestedMode", L"RegCompact"}},
    {L"Session", {L"LogLevel", L"12"}},
    {L"Volumes", {L"NtName00", L"\\Device\\HarddiskVolume1"}},
    {L"Volumes", {L"DosName00", L"C:"}},
    {L"Session", {L"ControlSet", L"1"}},
};

// A cfg file as Hivetidy makes it: created new with the mark and the comment
// line, then filled by Wine's private-profile writer (UTF-16LE, unquoted).
std::wstring WriteHivetidyStyleFile(const SandboxFolder& folder)
{
    const std::wstring path = folder.Path(L"Bootcompact 2026-12-15 09-05-07.cfg");
    // This must come first: the private-profile writer keeps a file in UTF-16 only if it already
    // starts with the mark, and would otherwise write ANSI.
    WriteWholeFile(path, Utf16Le(L"; UNICODE CFG file\r\n", true));
    // The writer adds a key to its section if that exists, so the Session entries further down the
    // list join the first ones. The file ends up with four sections, the number the test expects
    // from Create.
    for (const auto& [section, entry] : kHivetidyWrites)
        EXPECT_TRUE(
            WritePrivateProfileStringW(section.c_str(), entry.first.c_str(), entry.second.c_str(), path.c_str()));
    return path;
}

// Section and key names in the order of the list, without the values. Reading the same list before
// and after a rewrite gives two vectors that can be compared entry by entry.
std::vector<std::pair<std::wstring, std::wstring>> HivetidyKeys()
{
    std::vector<std::pair<std::wstring, std::wstring>> keys;
    for (const auto& [section, entry] : kHivetidyWrites)
        keys.emplace_back(section, entry.first);
    return keys;
}
} // namespace

TEST(NtIniFile, RewritesHivetidysFileInItsOwnFormatAndReadsBackTheSameValues)
{
    SandboxFolder folder;
    const std::wstring path = WriteHivetidyStyleFile(folder);
    HarnessLayer layer;
    std::vector<std::wstring> before;
    {
        // The block ends this object before the file is read back, so that everything checked
        // afterwards comes from the disk and not from its memory.
        NtIniFile ini(layer);
        ASSERT_EQ(4, ini.Create(path.c_str()));
        // Read before Mode is set, so this still holds the old mode; the loop further down puts
        // the new one in.
        before = ValuesOf(ini, HivetidyKeys());
        ASSERT_EQ(L"2026-12-15 09-05-07", Value(ini, L"session", L"sessionid"));
        // Set takes no section: it works on the one selected last.
        ASSERT_GE(ini.SelectSection(L"Session"), 0);
        ASSERT_GE(ini.Set(L"Mode", L"SkipAll"), 0);
        ASSERT_EQ(kSuccess, ini.WriteBack());
    }
    const std::string rewritten = ReadWholeFile(path);
    EXPECT_TRUE(MatchesGolden(L"bootcompact\\rewrite.cfg", rewritten));
    // Position 0 means the file starts with exactly this: the mark, the comment, one empty line,
    // then the first section.
    EXPECT_EQ(0u, rewritten.find(Utf16Le(L"; UNICODE CFG file\r\n\r\n[Session]\r\n", true)));

    NtIniFile reloaded(layer);
    ASSERT_EQ(4, reloaded.Create(path.c_str()));
    std::vector<std::wstring> after = ValuesOf(reloaded, HivetidyKeys());
    for (std::wstring& value : before)
    {
        // The whole entry is compared, section and key included, so RequestedMode, which has the
        // value RegCompact too, stays as it was.
        if (value == L"Session|Mode=RegCompact")
            value = L"Session|Mode=SkipAll";
    }
    EXPECT_EQ(before, after);
    ASSERT_EQ(kSuccess, reloaded.WriteBack());
    EXPECT_EQ(rewritten, ReadWholeFile(path)) << "a second rewrite changes nothing";
}

TEST(NtIniFile, ReadsEachEncodingByItsMarkOrItsZeroBytesAndRefusesTheRest)
{
    const std::wstring text = L"; note\r\n[Session]\r\nMode=SkipAll\r\nLogLevel = 9\r\n";
    const std::string ansi = Ascii(text);
    struct Case
    {
        const char* name;
        std::string bytes;
        int sections; // 0: refused
    };
    std::string binary = "[Session]\r\nMode=SkipAll\r\n";
    // The length is given because the literal starts with a zero byte and would otherwise end
    // there. The text before it has 25 bytes, so the zeros fall on offsets 25, 29, 31 and 34: odd
    // and even ones, which fits neither byte order of UTF-16.
    binary += std::string("\0\x01\x02\x03\0\x05\0\x07\x08\0", 10);
    const Case cases[] = {
        {"UTF-16LE with mark", Utf16Le(text, true), 1},
        {"UTF-16LE without mark", Utf16Le(text), 1},
        {"UTF-16BE with mark", std::string("\xFE\xFF", 2) + Utf16Be(text), 1},
        {"UTF-16BE without mark", Utf16Be(text), 1},
        {"ANSI", ansi, 1},
        {"UTF-8 without mark reads as ANSI", ansi, 1},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + ansi, 0},
        {"binary", binary, 0},
        {"7 bytes", "[S]\nk=1", 0},
        {"8 bytes", "[S]\nk=1\n", 1},
    };
    SandboxFolder folder;
    HarnessLayer layer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Create(L"encoding.cfg", c.bytes);
        NtIniFile ini(layer);
        ASSERT_EQ(c.sections, ini.Create(path.c_str()));
        if (c.sections == 0)
        {
            // Create itself only returns 0 for a refused file; the reason is in LastStatus, as a
            // negative status.
            EXPECT_LT(ini.LastStatus(), 0);
            continue;
        }
        // Leaves out the 8-byte file, which has neither of these keys. It is there only to show
        // the smallest size that loads, one byte more than the refused case before it.
        if (c.bytes.size() > 8)
        {
            EXPECT_EQ(L"SkipAll", Value(ini, L"Session", L"Mode"));
            // The default of -1 would show up if the blanks around the equals sign hid the key.
            EXPECT_EQ(9, ini.ReadNumber(L"LogLevel", -1));
        }
    }
}

TEST(NtIniFile, TakesFilesUpToTenMebibytesAndRefusesOneByteMore)
{
    SandboxFolder folder;
    HarnessLayer layer;
    std::string bytes = "[Session]\r\nMode=SkipAll\r\n";
    // Fills the file up to the limit with blanks after the last line break, so the size changes
    // but no section or key is added.
    bytes.resize(static_cast<size_t>(kIniMaxBytes), ' ');
    const std::wstring path = folder.Create(L"large.cfg", bytes);
    {
        NtIniFile ini(layer);
        ASSERT_EQ(1, ini.Create(path.c_str()));
        EXPECT_EQ(L"SkipAll", Value(ini, L"Session", L"Mode"));
    }
    bytes += ' ';
    WriteWholeFile(path, bytes);
    NtIniFile ini(layer);
    // The limit itself is still allowed, so a single byte more must be refused, with a status of
    // its own that differs from those of an absent file and an empty path below.
    EXPECT_EQ(0, ini.Create(path.c_str()));
    EXPECT_EQ(kFileTooLarge, ini.LastStatus());

    NtIniFile missing(layer);
    EXPECT_EQ(0, missing.Create(folder.Path(L"absent.cfg").c_str()));
    EXPECT_EQ(kNameNotFound, missing.LastStatus());
    NtIniFile empty(layer);
    EXPECT_EQ(0, empty.Create(L""));
    EXPECT_EQ(kInvalidParameter, empty.LastStatus());
}

// Each text is parsed from memory and one key looked up. Among the rules: quotes and blanks go
// from the ends of a value but not from its middle, only the first equals sign separates, a
// backslash at the end joins the next line, a later duplicate wins, and a repeated section
// continues the first one. CR, LF and both pairs of them end a line. Keys outside a section are
// dropped, so a heading without its bracket loses the keys under it.
TEST(NtIniFile, ParsesLinesAsTheFormatSays)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"[S]\r\n  Key  =  \"quoted value\"  \r\n", L"S", L"Key", L"quoted value"},
        {L"[S]\n\t\aKey\t=\tv\a\"\n", L"S", L"key", L"v"},
        {L"[ S ]\r\nk=a=b\r\n", L"S", L"k", L"a=b"},
        {L"[S] trailing\r\nk=1\r\n", L"S", L"k", L"1"},
        {L"[S]\r\nk=in\"side\r\n", L"S", L"k", L"in\"side"},
        {L"[S]\r\nk=ends with\\\r\nnext=1\r\n", L"S", L"k", L"ends withnext=1"},
        {L"[S]\rk=lone CR\rj=2", L"S", L"j", L"2"},
        {L"[S]\n\rk=LF CR\n\rj=3", L"S", L"j", L"3"},
        {L"k=before any section\r\n[S]\r\n", L"S", L"k", L"<absent>"},
        {L"[S]\r\nk=first\r\nK=last\r\n", L"s", L"K", L"last"},
        {L"[S]\r\nk=1\r\n[T]\r\n[s]\r\nk=2\r\n", L"S", L"k", L"2"},
        {L"[S\r\nk=no closing bracket\r\n", L"S", L"k", L"<no section>"},
        {L"[S]\r\nno separator\r\n", L"S", L"no separator", L"<absent>"},
    };
    HarnessLayer layer;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << Utf8(c.text));
        NtIniFile ini(layer);
        const std::wstring text = c.text;
        // The result is not checked here because it differs: the heading without a closing bracket
        // gives no section at all, the other cases at least one.
        ini.LoadText(text.c_str(), static_cast<uint32_t>(text.size()));
        EXPECT_EQ(c.value, Value(ini, c.section, c.key));
    }
}

TEST(NtIniFile, ReadsNumbersAndTextsWithinTheirBounds)
{
    HarnessLayer layer;
    NtIniFile ini(layer);
    const std::wstring text = L"[S]\r\nplus=+12x\r\nminus=\" -7\"\r\nletter=x\r\nempty=\r\nlong=0123456789\r\n";
    ASSERT_EQ(1, ini.LoadText(text.c_str(), static_cast<uint32_t>(text.size())));
    ASSERT_EQ(0, ini.SelectSection(L"S"));
    // Only an absent key gives the default. A key that is there but holds no number gives 0, and
    // reading stops at the first character that is no digit, so "+12x" is 12. Blanks inside the
    // quotes before the sign are skipped.
    const std::pair<const wchar_t*, int32_t> numbers[] = {
        {L"plus", 12}, {L"minus", -7}, {L"letter", 0}, {L"empty", 0}, {L"absent", 55}};
    for (const auto& [key, number] : numbers)
        EXPECT_EQ(number, ini.ReadNumber(key, 55)) << Utf8(key);

    wchar_t buffer[16] = L"untouched";
    // The size goes in as the room in characters and comes back as the room needed, terminator
    // included. Ten digits need 11, so with 10 nothing is copied, the result is 0 and the buffer
    // keeps its old text.
    uint32_t size = 10; // the value and its terminator need 11
    EXPECT_EQ(0u, ini.ReadText(L"long", L"default", buffer, &size));
    EXPECT_EQ(11u, size);
    EXPECT_STREQ(L"untouched", buffer);
    size = 11;
    // With enough room the result is the length without the terminator: 10 here, and 7 for the
    // default text below.
    EXPECT_EQ(10u, ini.ReadText(L"long", L"default", buffer, &size));
    EXPECT_STREQ(L"0123456789", buffer);
    size = 16;
    EXPECT_EQ(7u, ini.ReadText(L"absent", L"default", buffer, &size));
    EXPECT_STREQ(L"default", buffer);

    ASSERT_GE(ini.SetFormatted(L"formatted", L"%ls %I32d", L"size", static_cast<int32_t>(-5)), 0);
    EXPECT_EQ(L"size -5", Value(ini, L"S", L"formatted"));
    // The file has one section, with index 0, so index 3 is out of range. Selecting by index fails
    // with -1, as a search by name does.
    EXPECT_EQ(-1, ini.SelectSection(3));
    EXPECT_EQ(kInvalidParameter, ini.LastStatus());
}

// The first round brings the file into the written form, the second adds a key, the third changes
// nothing. Comparing the last two shows that reading and writing a file already in that form is
// stable.
TEST(NtIniFile, CommentsKeepTheirTextAndTheirLinesThroughRewrites)
{
    SandboxFolder folder;
    const std::wstring path = folder.Create(
        L"comments.cfg",
        Utf16Le(L"; top\r\n[A]\r\n;  two blanks\r\nk=1\r\n;after k\r\nj=4\r\n;c\r\n[B]\r\nm=2\r\n", true));
    HarnessLayer layer;
    std::vector<std::string> rewrites;
    // Each round loads what the one before wrote, so a blank or an empty line gained per rewrite
    // would add up and show.
    for (int round = 0; round < 3; ++round)
    {
        NtIniFile ini(layer);
        ASSERT_EQ(2, ini.Create(path.c_str()));
        if (round == 1)
        {
            // A key added to a section goes after its last key and that key's comments.
            ASSERT_EQ(0, ini.SelectSection(L"A"));
            ASSERT_GE(ini.Set(L"added", L"5"), 0);
        }
        ASSERT_EQ(kSuccess, ini.WriteBack());
        rewrites.push_back(ReadWholeFile(path));
    }
    // Each comment stays after the line it followed (the leading one on top),
    // and no rewrite adds a blank.
    EXPECT_EQ(Utf16Le(L"; top\r\n\r\n[A]\r\n;  two blanks\r\nk = \"1\"\r\n; after k\r\nj = \"4\"\r\n; c\r\n\r\n[B]\r\n"
                      L"m = \"2\"\r\n",
                      true),
              rewrites[0]);
    EXPECT_EQ(Utf16Le(L"; top\r\n\r\n[A]\r\n;  two blanks\r\nk = \"1\"\r\n; after k\r\nj = \"4\"\r\n; c\r\nadded = "
                      L"\"5\"\r\n\r\n[B]\r\nm = \"2\"\r\n",
                      true),
              rewrites[1]);
    EXPECT_EQ(rewrites[1], rewrites[2]);

    // A comment ending in a backslash must not swallow the section after it.
    WriteWholeFile(path, Utf16Le(L"; ends in \\ \r\n[S]\r\nk=1\r\n", true));
    // The blank after the backslash matters: if a rewrite dropped it, the backslash would end its
    // line and join the heading to the comment. The second round reads the rewritten file and
    // would then find no section.
    for (int round = 0; round < 2; ++round)
    {
        NtIniFile ini(layer);
        ASSERT_EQ(1, ini.Create(path.c_str())) << "round " << round;
        EXPECT_EQ(L"1", Value(ini, L"S", L"k"));
        ASSERT_EQ(kSuccess, ini.WriteBack());
    }
}

TEST(NtIniFile, ARewriteReadsBackEveryValueWhole)
{
    // The quotes stand between letters in the value built from them, so none is at an end where it
    // would be taken off as an enclosing quote.
    const std::wstring quotes(20000, L'"');
    const std::wstring letters(40000, L'x');
    const std::pair<const char*, std::wstring> values[] = {
        {"a value with 20,000 quotes inside", L"spa" + quotes + L"ced"},
        {"a value of 40,000 letters", letters},
        {"a value ending in a backslash", L"C:\\Windows\\"},
    };
    SandboxFolder folder;
    HarnessLayer layer;
    for (const auto& [name, value] : values)
    {
        SCOPED_TRACE(name);
        const std::wstring path =
            folder.Create(L"long.cfg", Utf16Le(L"[S]\r\nk = \"" + value + L"\"\r\nj=1\r\n", true));
        // The second round reads back what the first wrote. The value ending in a backslash is the
        // delicate one: the closing quote after it keeps it from being the last character of the
        // line, where it would pull in the next line.
        for (int round = 0; round < 2; ++round)
        {
            NtIniFile ini(layer);
            ASSERT_EQ(1, ini.Create(path.c_str())) << "round " << round;
            EXPECT_EQ(value, Value(ini, L"S", L"k")) << "round " << round;
            // The key on the next line shows that the long value ended where it should and
            // swallowed nothing after it.
            EXPECT_EQ(L"1", Value(ini, L"S", L"j"));
            ASSERT_EQ(kSuccess, ini.WriteBack());
        }
    }
}

TEST(NtIniFile, FindsEachOfManySectionsByNameWithoutRegardToCase)
{
    std::wstring text;
    for (int i = 0; i < 3000; ++i)
        text += L"[Section" + std::to_wstring(i) + L"]\r\nk=" + std::to_wstring(i) + L"\r\n";
    // Differs from Section7 only in case, so it opens no new section: the load still counts 3000,
    // and its key is found beside the first one.
    text += L"[SECTION7]\r\nlater=7\r\n";
    HarnessLayer layer;
    NtIniFile ini(layer);
    ASSERT_EQ(3000, ini.LoadText(text.c_str(), static_cast<uint32_t>(text.size())));
    // Sections are numbered in the order they first appear, so the number in the name is also the
    // expected index, for the first, the last and two between.
    for (int i : {0, 7, 1234, 2999})
    {
        const std::wstring name = L"section" + std::to_wstring(i);
        EXPECT_EQ(i, ini.FindSection(name.c_str()));
        EXPECT_EQ(std::to_wstring(i), Value(ini, name.c_str(), L"k"));
    }
    EXPECT_EQ(L"7", Value(ini, L"Section7", L"later"));
    EXPECT_EQ(-1, ini.FindSection(L"Section3000"));
    // A new section goes to the end, and its index is the old count. The search must find it right
    // away, again without regard to case.
    EXPECT_EQ(3000, ini.AddSection(L"Section3000"));
    EXPECT_EQ(3000, ini.FindSection(L"SECTION3000"));
}

// The constructor's second argument caps the records of an array. Here it is 1000, small enough to
// reach; arrays grow by 32, so 31 steps give 992 and a 32nd would need 1024. The check below ties
// the default cap to the file limit, counting two bytes as the shortest line.
TEST(NtIniFile, ArraysStopGrowingAtTheLimit)
{
    // The default limit holds a record for every line a file within the load limit can have.
    static_assert(kMaxIniRecords >= kIniMaxBytes / 2 + 1);
    HarnessLayer layer;
    NtIniFile ini(layer, 1000);
    ASSERT_EQ(0, ini.AddSection(L"S"));
    int added = 0;
    NtStatus status = kSuccess;
    // The status is set inside the condition, so after the loop it holds the failure that ended
    // it. The bound of 2000 ends the loop if the cap is never met.
    while (added < 2000 && !Failed(status = ini.AddComment(0, -1, L"c")))
        ++added;
    EXPECT_EQ(kQuotaExceeded, status);
    EXPECT_EQ(kQuotaExceeded, ini.LastStatus());
    EXPECT_EQ(992, added) << "the most whole steps of 32 records within the limit";
}

namespace
{
// A file of Hivetidy's sections, then one section of more keys than a table of
// 2 MB holds (87,200 records of 24 bytes), then one more section.
std::wstring ManyKeysText(int keys)
{
    std::wstring text = L"[Session]\r\nMode=SkipAll\r\n[Many]\r\n";
    // Each value is the last digit of its key's number, so a reader can tell from the value
    // whether the right record was found: k89999 holds 9, k87200 holds 0.
    for (int i = 0; i < keys; ++i)
        text += L"k" + std::to_wstring(i) + L"=" + std::to_wstring(i % 10) + L"\r\n";
    return text + L"[Later]\r\nlast=kept\r\n";
}
} // namespace

TEST(NtIniFile, AFileOfNinetyThousandKeysInOneSectionLoadsAndWritesBackWhole)
{
    SandboxFolder folder;
    HarnessLayer layer;
    const std::wstring text = ManyKeysText(90000);
    std::string ansi(text.begin(), text.end());
    // The text has 888,943 characters, far below the load limit, so the number of keys is what is
    // tested and not the size of the file.
    ASSERT_LT(ansi.size(), 1000000u);
    const std::wstring path = folder.Create(L"many.cfg", ansi);
    {
        NtIniFile ini(layer);
        ASSERT_EQ(3, ini.Create(path.c_str()));
        EXPECT_TRUE(ini.LoadedWhole());
        EXPECT_EQ(L"9", Value(ini, L"Many", L"k89999"));
        EXPECT_EQ(L"kept", Value(ini, L"Later", L"last"));
        ASSERT_EQ(kSuccess, ini.WriteBack());
    }
    NtIniFile again(layer);
    ASSERT_EQ(3, again.Create(path.c_str()));
    // Keys count from 0, so k87200 is the first one beyond the 87,200 records a table of 2 MB
    // holds.
    EXPECT_EQ(L"0", Value(again, L"Many", L"k87200"));
    EXPECT_EQ(L"kept", Value(again, L"Later", L"last"));
    EXPECT_EQ(L"SkipAll", Value(again, L"Session", L"Mode"));
}

TEST(NtIniFile, AFileThatCannotBeKeptWholeIsNeverWrittenBack)
{
    SandboxFolder folder;
    HarnessLayer layer;
    // UTF-16 is parsed in the buffer it was read into: the key table is the first thing to fail.
    const std::string bytes = Utf16Le(ManyKeysText(90000), true);
    const std::wstring path = folder.Create(L"many.cfg", bytes);
    // The limit lies 512 KiB above the size of the file, so the read buffer still fits and the
    // failure comes later, while parsing.
    layer.FailAllocationsAbove(bytes.size() + 512 * 1024);
    // Both ways of loading must refuse in the same way. A part of the file that passed for the
    // whole would lose the remaining keys at the next write.
    for (const bool fromText : {false, true})
    {
        SCOPED_TRACE(fromText ? "parsed from a text" : "loaded from the file");
        NtIniFile ini(layer);
        if (fromText)
        {
            const std::wstring text = ManyKeysText(90000);
            EXPECT_EQ(0, ini.LoadText(text.c_str(), static_cast<uint32_t>(text.size())));
        }
        else
        {
            EXPECT_EQ(0, ini.Create(path.c_str()));
        }
        EXPECT_FALSE(ini.LoadedWhole());
        EXPECT_EQ(kNoMemory, ini.LastStatus());
        EXPECT_EQ(0, ini.SectionCount()) << "nothing of it is taken for the file";
        // The object remembers that its load failed, and WriteBack returns that failure again
        // instead of writing an empty file.
        EXPECT_EQ(kNoMemory, ini.WriteBack());
        // Not even what is added afterwards goes over it.
        ASSERT_EQ(0, ini.AddSection(L"Session"));
        // Adding and setting still work in memory; only the way back to the disk stays closed.
        ASSERT_EQ(0, ini.Set(L"Mode", L"BootFailTest"));
        EXPECT_EQ(kNoMemory, ini.WriteBack());
        EXPECT_EQ(bytes, ReadWholeFile(path));
    }
}

// The rewrite quotes every value and puts blanks around "=", in UTF-16: a file
// the load takes can come out larger than it takes. Such a rewrite is not made,
// the file stays as it was, and the failure is the load's own.
TEST(NtIniFile, ARewriteLargerThanALoadTakesIsNotMadeAndTheFileStays)
{
    SandboxFolder folder;
    HarnessLayer layer;
    // Lines of "k=v": each comes back as "k = "v"" with CR LF, well over twice its size.
    const auto keyLines = [](size_t bytes, bool wide) {
        std::wstring text = L"[S]\n";
        text.reserve(bytes);
        // The size is counted in bytes of the encoding, so a wide character counts as two.
        while (text.size() * (wide ? 2 : 1) < bytes)
            text += L"k=v\n";
        return wide ? Utf16Le(text, true) : std::string(text.begin(), text.end());
    };
    // A line of 4 characters comes back as 9, each of two bytes. That is 18 bytes for 4 of ANSI
    // and 18 for 8 of UTF-16, so about 18 MiB and 13.5 MiB, both over the limit of 10 although
    // both files load.
    const std::pair<const char*, std::string> files[] = {
        {"4 MiB of ANSI lines", keyLines(4u << 20, false)},
        {"6 MiB of UTF-16 lines", keyLines(6u << 20, true)},
    };
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        const std::wstring path = folder.Create(L"large.cfg", bytes);
        NtIniFile ini(layer);
        ASSERT_EQ(1, ini.Create(path.c_str()));
        int64_t rewrite = 0;
        // Gives the size the rewrite would have without touching the file, so it can be compared
        // with the limit beforehand.
        ASSERT_EQ(kSuccess, ini.RewriteBytes(&rewrite));
        EXPECT_GT(rewrite, kIniMaxBytes);
        EXPECT_EQ(kFileTooLarge, ini.WriteBack());
        EXPECT_TRUE(bytes == ReadWholeFile(path)) << "the file as it was";
    }

    // At the limit exactly the rewrite is made and loads again; one character more is refused.
    const std::wstring path = folder.Create(L"edge.cfg", Utf16Le(L"[S]\r\nk=v\r\n", true));
    int64_t small = 0;
    {
        NtIniFile ini(layer);
        ASSERT_EQ(1, ini.Create(path.c_str()));
        ASSERT_EQ(kSuccess, ini.RewriteBytes(&small));
    }
    // The measured size already includes a value of one character, hence the 1; each further
    // character adds two bytes. If 100 bytes were left, the value could have 51 characters.
    const size_t fitting = 1 + static_cast<size_t>(kIniMaxBytes - small) / sizeof(wchar_t);
    // The order matters: the first round leaves a file of exactly the limit, which the second
    // loads and then tries to make one character longer.
    for (const size_t length : {fitting, fitting + 1})
    {
        SCOPED_TRACE(testing::Message() << "a value of " << length << " characters");
        const std::string before = ReadWholeFile(path);
        NtIniFile ini(layer);
        ASSERT_EQ(1, ini.Create(path.c_str()));
        ASSERT_EQ(0, ini.SelectSection(L"S"));
        ASSERT_GE(ini.Set(L"k", std::wstring(length, L'v').c_str()), 0);
        if (length == fitting)
        {
            ASSERT_EQ(kSuccess, ini.WriteBack());
            EXPECT_EQ(static_cast<size_t>(kIniMaxBytes), ReadWholeFile(path).size());
            NtIniFile again(layer);
            ASSERT_EQ(1, again.Create(path.c_str()));
            EXPECT_EQ(length, Value(again, L"S", L"k").size());
            continue;
        }
        EXPECT_EQ(kFileTooLarge, ini.WriteBack());
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two texts of 10 MiB.
        EXPECT_TRUE(before == ReadWholeFile(path)) << "the file as it was";
    }
}

TEST(NtIniFile, LockWaitsDoubleUpToTheLimitThenTimeOut)
{
    HarnessLayer layer;
    LockSlot lock{};
    ASSERT_EQ(kSuccess, CreateLockWithRetries(layer, &lock));
    // Another thread has to take the lock: a critical section lets its owner in again, so taking
    // it on this thread would not make the waits below fail.
    std::thread holder([&] { ASSERT_TRUE(layer.LockTry(&lock)); });
    holder.join(); // a critical section left owned by an ended thread stays taken
    const uint64_t before = layer.Clock();
    EXPECT_EQ(kIoTimeout, AcquireLock(layer, &lock, kLockLimitMs));
    // The waits add up to exactly the limit on the layer's clock, so the last one must not run
    // past it.
    EXPECT_EQ(kLockLimitMs, layer.Clock() - before);
    EXPECT_EQ(kIoTimeout, AcquireLock(layer, &lock, kDestroyLockLimitMs));

    // A slot that was never created is refused as invalid; it does not run into the timeout.
    LockSlot never{};
    EXPECT_EQ(kInvalidHandle, AcquireLock(layer, &never));
}

TEST(BootConfig, ModesHiveIndexesSessionAndLogPath)
{
    // Mode names match in full and without regard to case, so "Compact" is unknown although it is
    // part of another name.
    EXPECT_EQ(kModeSkipAll, ModeNumber(L"skipall"));
    EXPECT_EQ(kModeRegCompact, ModeNumber(L"REGCOMPACT"));
    EXPECT_EQ(kModeUnknown, ModeNumber(L"Compact"));
    EXPECT_STREQ(L"BootFailTest", ModeName(kModeBootFailTest));

    // One character over the 127 allowed. The buffer passed further down has room for 256, so the
    // refusal comes from that rule and not from a lack of room.
    std::wstring text = L"[Session]\r\nSessionID=" + std::wstring(128, L's') + L"\r\n[HiveFiles]\r\n";
    for (const wchar_t* index : {L"00", L"01", L"02", L"04", L"05", L"11"})
        text += std::wstring(L"FileName") + index + L"=\\Device\\HarddiskVolume1\\hive" + index + L"\r\n";
    text += L"KeyName00=\\REGISTRY\\MACHINE\\A\r\nKeyName04=\\REGISTRY\\MACHINE\\B\r\n";
    text += L"FileName06=" + std::wstring(1024, L'x') + L"\r\nFileName07=\r\n";
    HarnessLayer layer;
    NtIniFile ini(layer);
    ASSERT_EQ(2, ini.LoadText(text.c_str(), static_cast<uint32_t>(text.size())));

    // 03 is missing and 04 still read; 06 (too long), 07 (empty), 08, 09 and 10
    // make the fifth missing index, so 11 is never reached.
    std::vector<int> found;
    HiveScan files(ini, false);
    HiveEntry entry;
    // The scan hands back the index from the key's name, not a running count, so the list has a
    // gap where 03 is missing.
    while (files.Next(&entry))
        found.push_back(entry.index);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4, 5}), found);
    // With true the count drops from five to two, since only 00 and 04 have a KeyName beside their
    // FileName.
    EXPECT_EQ(2, HiveScan::Count(ini, true));

    wchar_t session[256];
    EXPECT_FALSE(ReadSessionId(ini, session, 256)) << "over 127 characters counts as missing";

    wchar_t log[1024];
    // Both endings go, in capitals or not, before the new one is added; taking off only the last
    // would leave "2026.CFG.log".
    ASSERT_TRUE(LogPathFor(layer, L"C:\\Windows\\System32\\Bootcompact 2026.CFG.cfg", log, 1024));
    EXPECT_STREQ(L"C:\\Windows\\System32\\Bootcompact 2026.log", log);
    ASSERT_TRUE(LogPathFor(layer, L"", log, 1024));
    // An empty path falls back to a log in the Windows folder. The spelling of that folder can
    // vary in case, hence the comparison without regard to it.
    EXPECT_EQ(0, _wcsicmp(L"C:\\windows\\Bootcompact.log", log));
}
