/*
 * Checks INI handles against real files in a sandbox folder and against contents that live only in
 * memory. A handle attaches to a cached content, which other handles on the same path spelling
 * share, and changes reach the file on a flush or when the last handle closes. After that the
 * content stays cached until it has been idle for more than thirty seconds and another close
 * purges it. Tests that need a purge install a fake tick source and put the real one back before
 * they end, because the clock and the cache outlive a single test.
 */
#include "modules/webscrub/ini/KVIniFile.h"
#include "modules/webscrub/ini/IniClock.h"
#include "modules/webscrub/ini/SecurityAttributes.h"

#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace webscrub;

using TestSupport::ReadWholeFile;
using TestSupport::SandboxFolder;

namespace
{
// Atomic because the thread test advances it from several threads while the cache reads it through
// FakeTick.
std::atomic<DWORD> g_now{0};

// Installed with SetIniTickSource, so that tests move the idle time forward by adding to g_now
// instead of sleeping.
DWORD FakeTick()
{
    return g_now.load();
}

// A handle whose content lives only in memory, on a path of its own.
class MemoryIni : public CKVIniFile
{
  public:
    // kNoFile keeps the content off the disk, and the path serves only as its name in the cache.
    // Each test uses a fresh sandbox path, so contents do not mix between tests.
    explicit MemoryIni(const std::wstring& path) : CKVIniFile(path.c_str(), IniOpenFlag::kNoFile, nullptr) {}
};

std::wstring Raw(CKVIniFile& ini, const wchar_t* section, const std::wstring& key)
{
    // Must hold the longest value read here, a binary piece of 1000 digits, with its terminator.
    wchar_t buffer[1200] = {};
    ini.GetPrivateProfileString(section, key.c_str(), L"<none>", buffer, 1200);
    return buffer;
}

// Copies an MFC array into a vector, so that one comparison covers the count, the order and the
// texts.
std::vector<std::wstring> Items(const CStringArray& array)
{
    std::vector<std::wstring> items;
    for (INT_PTR index = 0; index < array.GetSize(); ++index)
        items.push_back(array.GetAt(index).GetString());
    return items;
}

// Asks the cache without loading anything: with kOnlyIfCached an open succeeds only if the content
// is already there. The probe is a handle like others, so its closing counts as a use of the
// content and can itself start a purge.
bool CachedNow(const std::wstring& path)
{
    CKVIniFile probe(path.c_str(), IniOpenFlag::kOnlyIfCached, nullptr);
    return probe.IsOpen();
}
} // namespace

TEST(KVIniFileTest, NumbersHexadecimalAndRectanglesFollowTheirTextRules)
{
    SandboxFolder sandbox;
    MemoryIni ini(sandbox.Path(L"typed.ini"));
    ASSERT_TRUE(ini.IsOpen());

    struct HexCase
    {
        const wchar_t* stored;
        ULONGLONG expected;
    };
    // Characters around the digits are skipped and a 0x prefix is optional. Nine digits need more
    // than 32 bits and sixteen fill all 64. A seventeenth digit would overflow, so the default 7
    // comes back instead of a cut number, as it does when there are no digits.
    const HexCase hexCases[] = {
        {L"0x1f", 31},
        {L"1f", 31},
        {L"(0123456789ABCDEF)", 0x0123456789ABCDEFull},
        {L"[_ff_].", 255},
        {L"123456789", 0x123456789ull},
        {L"10000000000000000", 7}, // 17 digits: the default
        {L"()", 7},
    };
    for (const HexCase& c : hexCases)
    {
        ASSERT_TRUE(ini.WriteString(L"Hex", L"v", c.stored));
        EXPECT_EQ(ini.GetHex64(L"Hex", L"v", 7), c.expected) << c.stored;
    }
    EXPECT_EQ(ini.GetHex64(L"Hex", L"missing", 9), 9u);
    ASSERT_TRUE(ini.WriteHex64(L"Hex", L"w", 0xABCDEF0012ull));
    // Written in lower case without prefix or leading zeros; zero itself still gives one digit, as
    // the next write shows.
    EXPECT_EQ(Raw(ini, L"Hex", L"w"), L"abcdef0012");
    ASSERT_TRUE(ini.WriteHex64(L"Hex", L"zero", 0));
    EXPECT_EQ(Raw(ini, L"Hex", L"zero"), L"0");

    struct RectCase
    {
        const wchar_t* stored;
        bool result;
        RECT expected;
    };
    // Up to four numbers are taken and a fifth is ignored. A part that is absent or no number
    // becomes 0 and the read still succeeds: "-3,x,5" gives -3, 0, 5, 0. Writing a null text
    // removes the key, so the last case reads a missing value.
    const RectCase rectCases[] = {
        {L"  1 , 2,3 ,  4 , 5  ", true, {1, 2, 3, 4}},
        {L"7", true, {7, 0, 0, 0}},
        {L"-3,x,5", true, {-3, 0, 5, 0}},
        {nullptr, false, {0, 0, 0, 0}},
    };
    for (const RectCase& c : rectCases)
    {
        ASSERT_TRUE(ini.WriteString(L"Rect", L"r", c.stored));
        // Starts with nines so that the missing case proves the rectangle is set to zeros and not
        // just left alone.
        RECT rect{9, 9, 9, 9};
        EXPECT_EQ(ini.GetRect(L"Rect", L"r", rect), c.result) << (c.stored ? c.stored : L"missing");
        EXPECT_TRUE(EqualRect(&rect, &c.expected)) << (c.stored ? c.stored : L"missing");
    }
    ASSERT_TRUE(ini.WriteRect(L"Rect", L"w", RECT{-1, 2, 300, 4}));
    EXPECT_EQ(Raw(ini, L"Rect", L"w"), L"-1,2,300,4");

    // Leading blanks and trailing letters are tolerated, so "  -42abc" reads as -42. For a text
    // without a number the getters differ: GetInt64 and GetDouble give the default, while GetInt
    // gives 0 and keeps its default for a missing key.
    ASSERT_TRUE(ini.WriteString(L"N", L"i", L"  -42abc"));
    ASSERT_TRUE(ini.WriteString(L"N", L"bad", L"abc"));
    EXPECT_EQ(ini.GetInt64(L"N", L"i", 5), -42);
    EXPECT_EQ(ini.GetInt64(L"N", L"bad", 5), 5);
    EXPECT_EQ(ini.GetInt64(L"N", L"missing", -5), -5);
    EXPECT_EQ(ini.GetInt(L"N", L"bad", 5), 0) << "the integer read gives 0 for a text without digits";
    EXPECT_EQ(ini.GetIntValue(L"N", L"missing", 5), 5);
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"N", L"bad", 2.5), 2.5);
    ASSERT_TRUE(ini.WriteDouble(L"N", L"d", 1.25));
    // Doubles are stored with six decimals, so finer digits would not survive a round trip; 1.25
    // does.
    EXPECT_EQ(Raw(ini, L"N", L"d"), L"1.250000");
    EXPECT_DOUBLE_EQ(ini.GetDouble(L"N", L"d", 0), 1.25);
    // Lies outside the 32-bit range, so a narrowing step on either the write or the read would
    // show.
    ASSERT_TRUE(ini.WriteInt64(L"N", L"big", -9000000000ll));
    EXPECT_EQ(ini.GetInt64(L"N", L"big", 0), -9000000000ll);
    // Above the largest signed 32-bit number, 2147483647; formatted as signed it would come out as
    // -294967296.
    ASSERT_TRUE(ini.WriteUInt(L"N", L"u", 4000000000u));
    EXPECT_EQ(Raw(ini, L"N", L"u"), L"4000000000");
    ASSERT_TRUE(ini.WriteInt(L"N", L"neg", -7));
    EXPECT_EQ(Raw(ini, L"N", L"neg"), L"-7");
}

TEST(KVIniFileTest, ByteBlocksSplitAbove500BytesAndTellMissingFromEmpty)
{
    SandboxFolder sandbox;
    MemoryIni ini(sandbox.Path(L"blocks.ini"));
    // One byte more than a single key takes. The factor 7 makes neighbouring bytes differ, so
    // pieces joined in the wrong order or at the wrong offset would be noticed.
    std::vector<BYTE> bytes(501);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7);

    // 500 bytes become 1000 digits and still fit under the plain key, so no numbered piece
    // appears. Bytes 0 to 3 are 0, 7, 14 and 21, hence 00070e15.
    ASSERT_TRUE(ini.WriteBinary(L"B", L"small", bytes.data(), 500));
    EXPECT_EQ(Raw(ini, L"B", L"small").size(), 1000u);
    EXPECT_EQ(Raw(ini, L"B", L"small").substr(0, 8), L"00070e15") << "two lower-case digits per byte";
    EXPECT_EQ(Raw(ini, L"B", L"small_0"), L"<none>");

    ASSERT_TRUE(ini.WriteString(L"B", L"big", L"kept"));
    // 501 bytes no longer fit: big_0 takes the first 500 and big_1 the last one. Here 500 * 7 is
    // 3500, and 3500 - 13 * 256 is 172, or ac.
    ASSERT_TRUE(ini.WriteBinary(L"B", L"big", bytes.data(), 501));
    EXPECT_EQ(Raw(ini, L"B", L"big_0").size(), 1000u);
    EXPECT_EQ(Raw(ini, L"B", L"big_1"), L"ac") << "byte 500 is 500 * 7 mod 256";
    EXPECT_EQ(Raw(ini, L"B", L"big"), L"kept") << "the plain key is not touched";
    // Removes the plain key, so that the reads below find nothing but the numbered pieces.
    ASSERT_TRUE(ini.WriteString(L"B", L"big", nullptr));

    // Read back: a size query, a whole read, and a read cut to the caller's buffer.
    DWORD size = 0;
    // A null buffer asks for the size alone; the answer joins the pieces, 500 + 1.
    EXPECT_TRUE(ini.GetBinary(L"B", L"big", nullptr, &size, nullptr, 0));
    EXPECT_EQ(size, 501u);
    std::vector<BYTE> back(600, 0xEE);
    // The size goes in as the room in the buffer and comes out as the bytes delivered, so it has
    // to be set again before each read.
    size = 600;
    EXPECT_TRUE(ini.GetBinary(L"B", L"big", back.data(), &size, nullptr, 0));
    ASSERT_EQ(size, 501u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
    // With room for 3 of the 500 bytes the read still answers true. The result alone therefore
    // does not tell a caller that the value was cut.
    size = 3;
    EXPECT_TRUE(ini.GetBinary(L"B", L"small", back.data(), &size, nullptr, 0));
    EXPECT_EQ(size, 3u);

    // Odd, missing and empty values all give the default and false.
    const BYTE fallback[4] = {1, 2, 3, 4};
    ASSERT_TRUE(ini.WriteString(L"B", L"odd", L"abc"));
    ASSERT_TRUE(ini.WriteString(L"B", L"empty", L""));
    ASSERT_TRUE(ini.WriteString(L"B", L"oddpiece_0", L"0a0"));
    // The key oddpiece has no plain value, only a piece of three digits, so the rule against half
    // bytes is checked for pieces as well. The default replaces the value as a whole, and the size
    // becomes the default's 4.
    for (const wchar_t* key : {L"odd", L"missing", L"empty", L"oddpiece"})
    {
        BYTE out[8] = {};
        size = 8;
        EXPECT_FALSE(ini.GetBinary(L"B", key, out, &size, fallback, 4)) << key;
        EXPECT_EQ(size, 4u) << key;
        EXPECT_EQ(out[3], 4) << key;
    }
    // The default may be the caller's own buffer.
    BYTE inPlace[4] = {9, 8, 7, 6};
    // The default is the second half of the same buffer: 7 and 6 are copied over 9 and 8.
    size = 2;
    EXPECT_FALSE(ini.GetBinary(L"B", L"missing", inPlace, &size, inPlace + 2, 2));
    EXPECT_EQ(inPlace[0], 7);
    EXPECT_EQ(inPlace[1], 6);
}

TEST(KVIniFileTest, FontsUseTheGdiNamesAndTheirRules)
{
    SandboxFolder sandbox;
    MemoryIni ini(sandbox.Path(L"fonts.ini"));
    LOGFONTW font{};
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfItalic = 1;
    font.lfCharSet = 134;
    // Matches no quality name of GDI, so the number itself is written. Fields with a known value
    // get the name, such as 134 as GB2312_CHARSET.
    font.lfQuality = 42;
    // One byte of the structure holds two things, so it is written as two keys, .pitch and
    // .family, and put together again on reading.
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    wcscpy_s(font.lfFaceName, L"Roboto");
    ASSERT_TRUE(ini.WriteFont(L"F", L"title", font));
    struct Written
    {
        const wchar_t* suffix;
        const wchar_t* text;
    };
    const Written written[] = {
        {L".height", L"-12"},      {L".weight", L"FW_NORMAL"},
        {L".italic", L"1"},        {L".charset", L"GB2312_CHARSET"},
        {L".quality", L"42"},      {L".pitch", L"VARIABLE_PITCH"},
        {L".family", L"FF_SWISS"}, {L".precision", L"OUT_DEFAULT_PRECIS"},
        {L".name", L"Roboto"},
    };
    for (const Written& w : written)
        EXPECT_EQ(Raw(ini, L"F", std::wstring(L"title") + w.suffix), w.text) << w.suffix;

    LOGFONTW back{};
    ASSERT_TRUE(ini.GetFont(L"F", L"title", back, nullptr));
    EXPECT_EQ(back.lfCharSet, 134);
    EXPECT_EQ(back.lfWeight, 400);
    EXPECT_EQ(back.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    EXPECT_STREQ(back.lfFaceName, L"Roboto");

    // Hand-written values: numbers anywhere in the text, names in any case, unknown text left alone.
    struct ReadCase
    {
        const wchar_t* suffix;
        const wchar_t* text;
    };
    // Each entry breaks a different habit of the writer. A positive height is turned negative,
    // "size -5 px" yields -5, and "yes 3" becomes 1 because the flag is nonzero. For .clip, 258 -
    // 256 leaves 2 in the byte-sized field.
    const ReadCase reads[] = {
        {L".height", L"12"},      {L".width", L"size -5 px"},
        {L".weight", L"fw_bold"}, {L".underline", L"yes 3"},
        {L".charset", L"x"},      {L".clip", L"258"},
        {L".pitch", L"7"},        {L".family", L"FF_ROMAN"},
        {L".strikeout", L""},     {L".name", L"A name that is far longer than a face name may be"},
    };
    for (const ReadCase& r : reads)
        ASSERT_TRUE(ini.WriteString(L"G", (std::wstring(L"f") + r.suffix).c_str(), r.text));
    // Static so that the lambda can set it without capturing anything.
    static LOGFONTW* s_called = nullptr;
    LOGFONTW read{};
    // Preset values show which fields a read leaves alone: the character set and the strikeout
    // flag have no usable text, and the bits 0x0C belong to neither pitch nor family.
    read.lfCharSet = 77;
    read.lfStrikeOut = 1;
    read.lfPitchAndFamily = 0x0C | FF_MODERN;
    ASSERT_TRUE(ini.GetFont(L"G", L"f", read, [](LOGFONTW* f) { s_called = f; }));
    EXPECT_EQ(read.lfHeight, -12);
    EXPECT_EQ(read.lfWidth, -5);
    EXPECT_EQ(read.lfWeight, FW_BOLD);
    EXPECT_EQ(read.lfUnderline, 1);
    EXPECT_EQ(read.lfCharSet, 77) << "a value with neither name nor number leaves the field";
    EXPECT_EQ(read.lfClipPrecision, 2) << "the low byte";
    EXPECT_EQ(read.lfPitchAndFamily, 0x0C | 0x03 | FF_ROMAN) << "pitch bits 0-1 and family bits 4-7 only";
    EXPECT_EQ(read.lfStrikeOut, 1);
    // The face name array has 32 characters, so a longer name is cut to 31 and its terminator.
    EXPECT_EQ(wcslen(read.lfFaceName), 31u);
    // The callback gets the caller's own structure, not a copy.
    EXPECT_EQ(s_called, &read);

    // A height that is already negative stays so; the sign is forced, not flipped.
    ASSERT_TRUE(ini.WriteString(L"G", L"f.height", L"-12"));
    ASSERT_TRUE(ini.GetFont(L"G", L"f", read, nullptr));
    EXPECT_EQ(read.lfHeight, -12);
}

TEST(KVIniFileTest, SectionListsComeAsArraysAndGoBackAsOneSection)
{
    SandboxFolder sandbox;
    MemoryIni ini(sandbox.Path(L"lists.ini"));
    CStringArray lines;
    // An empty array is refused, and no section S comes from it.
    EXPECT_FALSE(ini.WriteSection(L"S", lines));
    lines.Add(L"a=1");
    // A line is split at its first equals sign, so the value is "x=y". The next line has an empty
    // value, which is still an entry.
    lines.Add(L"b=x=y");
    lines.Add(L"c=");
    ASSERT_TRUE(ini.WriteSection(L"S", lines));
    ASSERT_TRUE(ini.WriteString(L"T", L"k", L"v"));
    EXPECT_TRUE(ini.HasSection(L"s"));
    EXPECT_FALSE(ini.HasSection(L"U"));

    CStringArray names;
    ASSERT_TRUE(ini.GetSectionNames(names));
    EXPECT_EQ(Items(names), (std::vector<std::wstring>{L"S", L"T"}));
    CStringArray keys, values;
    ASSERT_TRUE(ini.GetSection(L"S", keys, values));
    EXPECT_EQ(Items(keys), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(Items(values), (std::vector<std::wstring>{L"1", L"x=y", L""}));
    CStringArray none;
    EXPECT_FALSE(ini.GetSection(L"missing", none));
    // Keys and values are paired by index, so output arrays with old elements are refused. Here
    // only the first array is filled, and that is enough.
    CStringArray notEmpty, more;
    notEmpty.Add(L"already");
    EXPECT_FALSE(ini.GetSection(L"S", notEmpty, more)) << "arrays that are not empty at the call";
}

TEST(KVIniFileTest, HandlesOnOnePathShareOneContent)
{
    SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"Shared.ini", "[S]\r\nk=file\r\n");
    CKVIniFile first(path.c_str(), 0, nullptr);
    CKVIniFile second(path.c_str(), 0, nullptr);
    std::wstring otherCase = path;
    // The file name has ten characters, and replacing its first six turns Shared.ini into
    // SHARED.ini. Windows normally opens the same file for both spellings.
    otherCase.replace(otherCase.size() - 10, 6, L"SHARED");
    CKVIniFile third(otherCase.c_str(), 0, nullptr);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen() && third.IsOpen());
    // The critical section belongs to the content and not to the handle, so equal pointers prove
    // that two handles share one content.
    EXPECT_EQ(first.GetCriticalSection(), second.GetCriticalSection());
    EXPECT_NE(first.GetCriticalSection(), third.GetCriticalSection()) << "another spelling is another content";

    ASSERT_TRUE(first.WriteString(L"S", L"k", L"changed"));
    EXPECT_EQ(CString(second.GetString(L"S", L"k", L"")), CString(L"changed"));
    EXPECT_EQ(CString(third.GetString(L"S", L"k", L"")), CString(L"file"));
    third.Close();

    // Only-if-cached finds the open content and fails on another path.
    EXPECT_TRUE(CachedNow(path));
    // The failed probe must not create the file it asked for either, which the attribute check
    // confirms.
    EXPECT_FALSE(CachedNow(sandbox.Path(L"never.ini")));
    EXPECT_EQ(GetFileAttributesW(sandbox.Path(L"never.ini").c_str()), INVALID_FILE_ATTRIBUTES);

    // Opens that cannot work leave the handle without content, answering failure values.
    for (const wchar_t* bad : {L"", L"relative\\x.ini"})
    {
        CKVIniFile ini(bad, 0, nullptr);
        EXPECT_FALSE(ini.IsOpen()) << bad;
        EXPECT_FALSE(ini.WriteString(L"S", L"k", L"v")) << bad;
        EXPECT_EQ(ini.GetInt(L"S", L"k", 5), 5) << bad;
        EXPECT_EQ(CString(ini.GetString(L"S", L"k", L"d")), CString(L"d")) << bad;
        EXPECT_FALSE(ini.Flush()) << bad;
    }
    CKVIniFile nullPath(nullptr, 0, nullptr);
    EXPECT_FALSE(nullPath.IsOpen());

    // Merge takes another handle's entries; merging a content into itself changes nothing.
    CKVIniFile extra(sandbox.Create(L"extra.ini", "[S]\r\nm=1\r\n[N]\r\nn=2\r\n").c_str(), 0, nullptr);
    ASSERT_TRUE(first.Merge(extra));
    // first and second stand on one content here, so source and target are the same. The merge
    // answers true, whereas a source without content answers false below.
    EXPECT_TRUE(first.Merge(second));
    EXPECT_EQ(second.GetInt(L"N", L"n", 0), 2);
    EXPECT_EQ(second.GetInt(L"S", L"m", 0), 1);
    CKVIniFile closed(nullptr, 0, nullptr);
    EXPECT_FALSE(first.Merge(closed));
}

TEST(KVIniFileTest, ContentsWithoutFileOrReadOnlyNeverWrite)
{
    SandboxFolder sandbox;
    const std::wstring memoryPath = sandbox.Path(L"memory.ini");
    {
        CKVIniFile ini(memoryPath.c_str(), IniOpenFlag::kNoFile, nullptr);
        ASSERT_TRUE(ini.WriteString(L"S", L"k", L"v"));
        // There is no file to save to, so a flush answers false although the write before it
        // succeeded.
        EXPECT_FALSE(ini.Flush());
    }
    EXPECT_EQ(GetFileAttributesW(memoryPath.c_str()), INVALID_FILE_ATTRIBUTES);
    // Pinned: a later handle still sees the text; the same path without the flag is another content.
    CKVIniFile again(memoryPath.c_str(), IniOpenFlag::kNoFile | IniOpenFlag::kOnlyIfCached, nullptr);
    EXPECT_EQ(CString(again.GetString(L"S", L"k", L"")), CString(L"v"));
    // CachedNow asks without kNoFile. The flag is part of what identifies a content, so the pinned
    // text in memory is not found.
    EXPECT_FALSE(CachedNow(memoryPath));

    const std::wstring readOnly = sandbox.Create(L"readonly.ini", "[S]\r\nk=1\r\n");
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        CKVIniFile ini(readOnly.c_str(), 0, nullptr);
        // The read-only attribute does not stop the open. Reads work, and each of the changing
        // calls below reports failure.
        ASSERT_TRUE(ini.IsOpen());
        EXPECT_EQ(ini.GetInt(L"S", L"k", 0), 1);
        EXPECT_FALSE(ini.WriteString(L"S", L"k", L"2"));
        EXPECT_FALSE(ini.WriteInt(L"S", L"k", 2));
        EXPECT_FALSE(ini.WriteBinary(L"S", L"b", reinterpret_cast<const BYTE*>("x"), 1));
        // The literal's own terminator follows the written zero, which gives the double zero that
        // ends a section list.
        EXPECT_EQ(ini.WriteSection(L"S", L"k=3\0"), 0);
        EXPECT_FALSE(ini.Flush());
        EXPECT_FALSE(ini.Delete());
    }
    EXPECT_EQ(ReadWholeFile(readOnly), "[S]\r\nk=1\r\n");

    // A merge changes a read-only content in memory only: not even leaving the cache writes it,
    // though the file could be written by then.
    {
        CKVIniFile ini(readOnly.c_str(), 0, nullptr);
        // The source has k=v, and merged values replace existing ones, so k changes from 1 to v in
        // memory.
        ASSERT_TRUE(ini.Merge(again));
        EXPECT_EQ(CString(ini.GetString(L"S", L"k", L"")), CString(L"v"));
    }
    // With the attribute gone a save could succeed, so an unchanged file at the end proves that
    // none was tried with the merged text.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL));
    // Far enough past the real tick count for the content to be idle. Closing a handle on an
    // unrelated file then starts the purge.
    g_now = GetTickCount() + 9000000;
    SetIniTickSource(FakeTick);
    CKVIniFile(sandbox.Create(L"purge.ini", "[P]\r\np=1\r\n").c_str(), 0, nullptr).Close();
    // Put back before the checks, so that later opens and closes are stamped with real time again.
    SetIniTickSource(nullptr);
    EXPECT_FALSE(CachedNow(readOnly));
    EXPECT_EQ(ReadWholeFile(readOnly), "[S]\r\nk=1\r\n");
}

TEST(KVIniFileTest, TheLastHandleSavesInTheEncodingItsFlagsName)
{
    struct Case
    {
        DWORD flags;
        std::string expected;
    };
    // UTF-16LE wins over ANSI, and ANSI wins over UTF-16BE; without a flag the existing ANSI file
    // stays ANSI. The explicit length is needed because the texts contain zeros: 2 bytes of mark
    // and 12 characters of 2 bytes make 26. The digit 2 is spelled \x32, since after \0 it would
    // be read as part of an octal escape.
    const Case cases[] = {
        {0, "[S]\r\nk=2\r\n\r\n"},
        {IniOpenFlag::kSaveAnsi | IniOpenFlag::kSaveUtf16Be, "[S]\r\nk=2\r\n\r\n"},
        {IniOpenFlag::kSaveUtf16Be, std::string("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\0\x32\0\r\0\n\0\r\0\n", 26)},
        {IniOpenFlag::kSaveUtf16Le | IniOpenFlag::kSaveAnsi,
         std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\x32\0\r\0\n\0\r\0\n\0", 26)},
    };
    for (const Case& c : cases)
    {
        SandboxFolder sandbox;
        const std::wstring path = sandbox.Create(L"e.ini", "[S]\r\nk=1\r\n");
        CKVIniFile first(path.c_str(), c.flags, nullptr);
        {
            // The second handle makes the change and closes first. The file must stay as it was,
            // because the first handle still holds the content.
            CKVIniFile second(path.c_str(), c.flags, nullptr);
            ASSERT_TRUE(second.WriteInt(L"S", L"k", 2));
        }
        EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=1\r\n") << "a handle is still open: " << c.flags;
        first.Close();
        EXPECT_EQ(ReadWholeFile(path), c.expected) << c.flags;
    }

    // Flush saves at once; a new file is created in UTF-16LE.
    SandboxFolder sandbox;
    const std::wstring fresh = sandbox.Path(L"new.ini");
    CKVIniFile ini(fresh.c_str(), 0, nullptr);
    ASSERT_TRUE(ini.WriteString(L"N", L"k", L"v"));
    ASSERT_TRUE(ini.Flush());
    EXPECT_EQ(ReadWholeFile(fresh), std::string("\xFF\xFE[\0N\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0\r\0\n\0", 26));
}

TEST(KVIniFileTest, IdleContentsLeaveTheCacheAfterThirtySeconds)
{
    SandboxFolder sandbox;
    const std::wstring idle = sandbox.Create(L"idle.ini", "[S]\r\nk=1\r\n");
    const std::wstring pinned = sandbox.Create(L"pinned.ini", "[S]\r\nk=1\r\n");
    const std::wstring other = sandbox.Create(L"other.ini", "[S]\r\nk=1\r\n");
    g_now = GetTickCount() + 1000000;
    SetIniTickSource(FakeTick);
    {
        CKVIniFile a(idle.c_str(), 0, nullptr);
        CKVIniFile b(pinned.c_str(), IniOpenFlag::kPin, nullptr);
        ASSERT_TRUE(a.IsOpen() && b.IsOpen());
    }
    // No handle is open any more, so only the cache can be keeping this content.
    EXPECT_TRUE(CachedNow(idle));
    g_now += CKVIniFileCache::kIdleMilliseconds;
    CKVIniFile(other.c_str(), 0, nullptr).Close(); // a content falling back to the map's reference purges
    EXPECT_TRUE(CachedNow(idle)) << "thirty seconds are not more than thirty";
    // The probe just above used the content again, so the clock moves by a full limit and one
    // millisecond. That is too old even when counted from the probe.
    g_now += CKVIniFileCache::kIdleMilliseconds + 1;
    CKVIniFile(other.c_str(), 0, nullptr).Close();
    EXPECT_FALSE(CachedNow(idle));
    // Equally old, but opened with kPin, which exempts it from the purge.
    EXPECT_TRUE(CachedNow(pinned));
    SetIniTickSource(nullptr);
}

TEST(KVIniFileTest, ThreadsOpeningWritingAndClosingOnePathLoseNoValue)
{
    SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"threads.ini", "[S]\r\nfirst=1\r\n");
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    g_now = GetTickCount() + 5000000;
    SetIniTickSource(FakeTick);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&path, t] {
            const std::wstring key = L"t" + std::to_wstring(t);
            for (int round = 1; round <= kRounds; ++round)
            {
                CKVIniFile ini(path.c_str(), 0, nullptr);
                EXPECT_TRUE(ini.WriteInt(L"S", key.c_str(), round));
                // Every close may find the content idle, so contents leave and come back while others work.
                g_now += CKVIniFileCache::kIdleMilliseconds + 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Only after the joins, because the running threads depend on the fake clock.
    SetIniTickSource(nullptr);
    // The last handle has closed by now, so the file must hold the final round of each thread,
    // such as t0=40, next to the entry it started with.
    const std::string saved = ReadWholeFile(path);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(saved.find("t" + std::to_string(t) + "=" + std::to_string(kRounds) + "\r\n"), std::string::npos)
            << saved;
    EXPECT_NE(saved.find("first=1"), std::string::npos);
}

TEST(KVIniFileTest, LockHoldsTheContentAcrossCallsForOneHandle)
{
    SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"lock.ini", "[S]\r\nk=1\r\n");
    CKVIniFile holder(path.c_str(), IniOpenFlag::kLockAtOpen, nullptr);
    CKVIniFile other(path.c_str(), 0, nullptr);
    auto othersCanEnter = [&] {
        bool entered = false;
        // A critical section lets its owning thread in again, so TryLock on the test's thread
        // would succeed even while locked. Only another thread gives a true answer, and the join
        // makes sure it is set before it is returned.
        std::thread([&] {
            entered = other.GetCriticalSection()->TryLock();
            if (entered)
                other.GetCriticalSection()->Unlock();
        }).join();
        return entered;
    };
    EXPECT_FALSE(othersCanEnter()) << "locked at open";
    EXPECT_TRUE(holder.WriteString(L"S", L"k", L"2")) << "the holder's own calls go on";
    // The handle already holds the lock from the open, so this call adds nothing. The single
    // Unlock after it frees the content for others.
    holder.Lock();
    holder.Unlock();
    EXPECT_TRUE(othersCanEnter()) << "one Unlock ends one Lock, however often Lock was called";
    holder.Lock();
    holder.Close();
    EXPECT_TRUE(othersCanEnter()) << "closing gives the lock up";
    EXPECT_EQ(other.GetInt(L"S", L"k", 0), 2);
}

TEST(KVIniFileTest, DeleteBacksTheFileUpAndAReopenStartsAfresh)
{
    SandboxFolder sandbox;
    const std::wstring path = sandbox.Create(L"gone.ini", "[S]\r\nk=1\r\n");
    CKVIniFile ini(path.c_str(), 0, nullptr);
    CKVIniFile bystander(path.c_str(), 0, nullptr);
    ASSERT_TRUE(ini.WriteString(L"S", L"k", L"unsaved"));
    // The answer tells whether the content was pinned, not whether the deletion worked: it is
    // false here although the file is gone, and true for the memory content at the end.
    EXPECT_FALSE(ini.Delete()) << "not pinned";
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // The backup is the file as it was on disk; the value "unsaved" existed only in memory and is
    // not in it.
    EXPECT_EQ(ReadWholeFile(path + L".bak"), "[S]\r\nk=1\r\n");
    EXPECT_EQ(bystander.GetInt(L"S", L"k", 5), 5) << "other handles see the deleted content empty";
    bystander.Close();
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is saved after a delete";

    // A new file under the old name must be read from disk. Finding the emptied content in the
    // cache would give the default instead of "new".
    sandbox.Create(L"gone.ini", "[S]\r\nk=new\r\n");
    CKVIniFile reopened(path.c_str(), 0, nullptr);
    EXPECT_EQ(CString(reopened.GetString(L"S", L"k", L"")), CString(L"new"));

    // Without a file: pinned, and the file of the same name stays.
    CKVIniFile memory(path.c_str(), IniOpenFlag::kNoFile, nullptr);
    EXPECT_TRUE(memory.Delete());
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=new\r\n");
}

TEST(KVIniFileTest, FailedSavesAndLockedFilesLoseNothing)
{
    SandboxFolder sandbox;
    TestSupport::TraceLogWatch log;
    const std::wstring path = sandbox.Create(L"keep.ini", "[S]\r\nk=old\r\n");
    {
        CKVIniFile ini(path.c_str(), 0, nullptr);
        ASSERT_TRUE(ini.WriteString(L"S", L"k", L"new"));
        // A target open without delete sharing cannot be replaced; the written temporary file goes again.
        const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(ini.Flush()) << "a flush answers true whether or not the save worked";
        // Released before the handle's scope ends, so that the save at closing can replace the
        // file.
        CloseHandle(reader);
        EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=old\r\n");
        EXPECT_EQ(TestSupport::EntriesOf(sandbox.Path()).size(), 1u) << "no temporary file is left";
    }
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=new\r\n\r\n") << "the last handle saves what the failed flush kept";
    EXPECT_TRUE(log.Contains(L"not saved"));

    // A file held open without read sharing: the open gives up after a bounded wait.
    const std::wstring held = sandbox.Create(L"held.ini", "[S]\r\nk=1\r\n");
    // Share mode 0 shuts out other opens, which the INI open meets as a sharing violation and
    // retries for a limited time.
    const HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const DWORD started = GetTickCount();
    CKVIniFile ini(held.c_str(), 0, nullptr);
    const DWORD waited = GetTickCount() - started;
    CloseHandle(holder);
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_GE(waited, kSharingRetryMilliseconds);
    // The upper limit adds the hang guard as leeway for a slow machine, while the lower one proves
    // that the open did retry.
    EXPECT_LT(waited, kSharingRetryMilliseconds + static_cast<DWORD>(TestSupport::kHangGuard.count()));
    EXPECT_TRUE(log.Contains(L"stays locked"));
    CKVIniFile later(held.c_str(), 0, nullptr);
    EXPECT_TRUE(later.IsOpen()) << "a failed open leaves nothing behind in the cache";
}

TEST(KVIniFileTest, SecurityAttributesAreCopiedIntoOwnAbsoluteBlocks)
{
    // Self-relative form: one block with offsets inside, allocated by the conversion and released
    // with LocalFree. Its two allow entries are what the count of 2 checks later.
    PSECURITY_DESCRIPTOR relative = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:BAD:(A;;GA;;;WD)(A;;GR;;;BU)",
                                                                     SDDL_REVISION_1, &relative, nullptr));
    // The same descriptor in absolute form, as a caller may build it.
    BYTE absolute[SECURITY_DESCRIPTOR_MIN_LENGTH] = {};
    BYTE dacl[256] = {}, owner[64] = {}, group[64] = {};
    // The descriptor has no system list, so that part gets no buffer and size 0.
    DWORD absoluteSize = sizeof(absolute), daclSize = sizeof(dacl), saclSize = 0, ownerSize = sizeof(owner),
          groupSize = sizeof(group);
    // The absolute descriptor only points into the separate arrays for list, owner and group, so
    // these have to live as long as it is used.
    ASSERT_TRUE(MakeAbsoluteSD(relative, absolute, &absoluteSize, reinterpret_cast<PACL>(dacl), &daclSize, nullptr,
                               &saclSize, owner, &ownerSize, group, &groupSize));
    for (PSECURITY_DESCRIPTOR source : {relative, static_cast<PSECURITY_DESCRIPTOR>(absolute)})
    {
        // Inheritance is requested here and must be off in the copy: the flag is not carried over.
        SECURITY_ATTRIBUTES given{sizeof(given), source, TRUE};
        CSecurityAttributes copy(&given);
        SECURITY_ATTRIBUTES* attributes = copy.Get();
        ASSERT_NE(attributes, nullptr);
        EXPECT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
        EXPECT_FALSE(attributes->bInheritHandle);
        EXPECT_NE(attributes->lpSecurityDescriptor, source);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(attributes->lpSecurityDescriptor, &control, &revision));
        EXPECT_FALSE(control & SE_SELF_RELATIVE);
        BOOL present = FALSE, defaulted = FALSE;
        PACL copiedDacl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &copiedDacl, &defaulted));
        ASSERT_TRUE(present && copiedDacl);
        EXPECT_EQ(copiedDacl->AceCount, 2);
        // Tells something in the second pass, where the source's list is this very array; a
        // shallow copy would point back to it.
        EXPECT_NE(static_cast<void*>(copiedDacl), static_cast<void*>(dacl)) << "blocks of its own";
    }
    LocalFree(relative);

    CSecurityAttributes none(nullptr);
    EXPECT_EQ(none.Get(), nullptr);
    SECURITY_ATTRIBUTES withoutDescriptor{sizeof(withoutDescriptor), nullptr, FALSE};
    // A structure without a descriptor counts as no attributes at all, so the result is null and
    // not an empty structure.
    EXPECT_EQ(CSecurityAttributes(&withoutDescriptor).Get(), nullptr);
}
