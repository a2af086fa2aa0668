// The value lines of the export format: which data keeps the quoted string
// form and which must go to the hex form to read back byte for byte.
#include "modules/common/regbackup/RegExportLines.h"
#include "tests/modules/regscrub/backup/ValueBytes.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using regbackup_test::Stored;
using regbackup_test::Units;
using regscrub::kEscapeCut;
using regscrub::ValueLines;

namespace
{

// ValueLines hands its text over in pieces; they are joined here in the order they arrive. Null as
// the name asks for the default value, and empty data passes a size of zero.
std::wstring Lines(const wchar_t* name, const std::vector<BYTE>& data, DWORD type)
{
    std::wstring text;
    ValueLines(name, data.data(), data.size(), type, [&text](const std::wstring& piece) { text += piece; });
    return text;
}

} // namespace

TEST(RegExportLines, StringDataTakesTheQuotedFormOnlyWhenItReadsBackWhole)
{
    // Escaping doubles each backslash and quote; the cut counts the escaped text.
    const std::wstring longest = std::wstring(kEscapeCut - 2, L'x') + L"\\";
    // The final backslash counts twice: kEscapeCut - 1 + 2 is one more than the cut, while longest
    // comes to kEscapeCut - 2 + 2, exactly the cut.
    const std::wstring tooLong = std::wstring(kEscapeCut - 1, L'x') + L"\\";
    // Eight bytes with the terminator; taking one away leaves seven, the last being half of the
    // terminator.
    std::vector<BYTE> odd = Stored(L"abc");
    odd.pop_back();
    struct Case
    {
        const char* what;
        std::vector<BYTE> data;
        std::wstring start; // of the whole text
    };
    // Data with only a terminator and data of no bytes are different values in the registry: the
    // first is written as an empty quoted string, the second as hex(1) with nothing after it. The
    // quoted form would add a terminator to text stored without one.
    const Case cases[] = {
        {"plain", Stored(L"C:\\Program Files\\a \"b\""), L"\"v\"=\"C:\\\\Program Files\\\\a \\\"b\\\"\"\r\n"},
        {"only the terminator", Stored(L""), L"\"v\"=\"\"\r\n"},
        {"tab stays", Stored(L"a\tb"), L"\"v\"=\"a\tb\"\r\n"},
        {"escaped text of exactly the cut", Stored(longest), L"\"v\"=\"" + std::wstring(kEscapeCut - 2, L'x')},
        {"escaped text one beyond the cut", Stored(tooLong), L"\"v\"=hex(1):78,00,78,00,"},
        {"odd byte count", odd, L"\"v\"=hex(1):61,00,62,00,63,00,00\r\n"},
        {"embedded zero", Stored(std::wstring(L"a\0b", 3)), L"\"v\"=hex(1):61,00,00,00,62,00,00,00\r\n"},
        {"no terminator", Units(L"ab"), L"\"v\"=hex(1):61,00,62,00\r\n"},
        {"line break", Stored(L"a\r\nb"), L"\"v\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"},
        {"no data", {}, L"\"v\"=hex(1):\r\n"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        const std::wstring text = Lines(L"v", entry.data, REG_SZ);
        // Only the start is compared because the two long cases give only a start. The other cases
        // give their text up to the line break.
        EXPECT_EQ(Utf8(text.substr(0, entry.start.size())), Utf8(entry.start));
    }
    // The quoted form is never cut: the longest one keeps its last escape.
    EXPECT_EQ(Lines(L"v", Stored(longest), REG_SZ).size(), 5 + kEscapeCut + 3);
}

TEST(RegExportLines, NamesAndOtherTypes)
{
    const DWORD dword = 0x00ABCDEF;
    // In memory the number lies low byte first, as ef cd ab 00. The same four bytes therefore read
    // as dword:00abcdef in one case and as ef,cd,ab,00 in the qword case.
    const std::vector<BYTE> four(reinterpret_cast<const BYTE*>(&dword), reinterpret_cast<const BYTE*>(&dword) + 4);
    const std::vector<BYTE> two{0x01, 0x02};
    const std::wstring longName(4200, L'n');
    struct Case
    {
        const char* what;
        const wchar_t* name;
        std::vector<BYTE> data;
        DWORD type;
        std::wstring text;
    };
    // The readable comment line before expand and multi data is for people only: control
    // characters become dots, and the zeros of a list become semicolons. The hex line after it
    // carries the exact bytes. A dword of the wrong size goes to hex(4), since the dword form can
    // only hold four bytes.
    const Case cases[] = {
        {"default value", nullptr, Stored(L"d"), REG_SZ, L"@=\"d\"\r\n"},
        {"empty name is the default", L"", two, REG_BINARY, L"@=hex:01,02\r\n"},
        {"a value named @ is not the default", L"@", two, REG_BINARY, L"\"@\"=hex:01,02\r\n"},
        {"name escapes", L"a\\b\"c", two, REG_NONE, L"\"a\\\\b\\\"c\"=hex(0):01,02\r\n"},
        {"dword", L"d", four, REG_DWORD, L"\"d\"=dword:00abcdef\r\n"},
        {"dword of two bytes keeps them", L"d", two, REG_DWORD, L"\"d\"=hex(4):01,02\r\n"},
        {"dword without data", L"d", {}, REG_DWORD, L"\"d\"=hex(4):\r\n"},
        {"qword", L"q", four, REG_QWORD, L"\"q\"=hex(b):ef,cd,ab,00\r\n"},
        {"unknown type", L"t", two, 0x12345, L"\"t\"=hex(12345):01,02\r\n"},
        {"expand", L"e", Stored(L"%a%\\x\r"), REG_EXPAND_SZ,
         L"; expand: \"%a%\\\\x.\"\r\n\"e\"=hex(2):25,00,61,00,25,00,5c,00,78,00,0d,00,00,00\r\n"},
        {"multi", L"m", Units(std::wstring(L"a\0b\x01\0\0", 6)), REG_MULTI_SZ,
         L"; multi: \"a; b.; ; \"\r\n\"m\"=hex(7):61,00,00,00,62,00,01,00,00,00,00,00\r\n"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(Utf8(Lines(entry.name, entry.data, entry.type)), Utf8(entry.text));
    }
    // A name is never cut, however long.
    const std::wstring named = Lines(longName.c_str(), two, REG_BINARY);
    EXPECT_EQ(named, L"\"" + longName + L"\"=hex:01,02\r\n");
}

TEST(RegExportLines, HexFormWrapsOnItsLineBudget)
{
    // Sixty bytes fill three lines: 23, then 25, then the remaining 12. Each byte holds its own
    // index, so the first byte of a line shows where the wrap fell: 0x17 is 23 and 0x30 is 48.
    std::vector<BYTE> bytes(60);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<BYTE>(i);
    }
    // "b"=hex: takes 8 of 79: 23 bytes leave 2, fewer than 3, so the line
    // wraps; continuation lines hold 25 bytes.
    const std::wstring text = Lines(L"b", bytes, REG_BINARY);
    std::vector<std::wstring> lines;
    // The split counts on every line, the last one included, ending in a line break.
    for (size_t start = 0; start < text.size();)
    {
        const size_t end = text.find(L"\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    // Each byte takes three characters with its comma, and the backslash adds one: 8 + 69 + 1 is
    // 78, within the budget of 79.
    EXPECT_EQ(lines[0].size(), 8 + 23 * 3 + 1u);
    EXPECT_EQ(Utf8(lines[0].substr(lines[0].size() - 4)), "16,\\");
    EXPECT_EQ(Utf8(lines[1].substr(0, 5)), "  17,");
    // Two blanks of indent, 25 bytes and the backslash come to 78 again.
    EXPECT_EQ(lines[1].size(), 2 + 25 * 3 + 1u);
    // The last byte has neither a comma nor a backslash after it, which ends the value.
    EXPECT_EQ(Utf8(lines[2]), "  30,31,32,33,34,35,36,37,38,39,3a,3b");

    // A prefix longer than the budget never wraps.
    const std::wstring longName(80, L'n');
    const std::wstring unwrapped = Lines(longName.c_str(), bytes, REG_BINARY);
    EXPECT_EQ(unwrapped.find(L"\\\r\n"), std::wstring::npos);
    // The quoted name takes 82 characters and =hex: takes 5, already more than 79. The 60 bytes
    // need 179 because the last has no comma, and the line break adds 2, so the text has 268 in
    // all.
    EXPECT_EQ(unwrapped.size(), 82 + 5 + 60 * 3 - 1 + 2u);
}
