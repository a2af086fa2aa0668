// Text routines: the case tables against the platform's own classification,
// and tables of cases for comparing, matching, searching and trimming.
#include "modules/common/regtools/TextRoutines.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

using namespace regtools;

namespace
{
// Keeps the ASCII rules active outside the test that switches them.
struct CaseTablesScope
{
    // The expectation runs in the constructor, so a failed build of the tables is reported by the
    // test that opened the scope.
    CaseTablesScope() { EXPECT_TRUE(InitCaseTables()); }
    ~CaseTablesScope() { FreeCaseTables(); }
};

constexpr wchar_t kCapitalEAcute = 0x00C9;
constexpr wchar_t kSmallEAcute = 0x00E9;
constexpr wchar_t kCyrillicCapitalZhe = 0x0416;
constexpr wchar_t kCyrillicSmallZhe = 0x0436;

// Holds with and without the tables, so the test below runs it in both states.
void ExpectAsciiAgreesWithPlatform()
{
    // Starts at 1 because the null character has its own rule, checked after the loop. Codes from
    // 128 up are left out, since they depend on whether the tables exist.
    for (wchar_t c = 1; c < 128; ++c)
    {
        const auto upper = static_cast<wchar_t>(towupper(c));
        const auto lower = static_cast<wchar_t>(towlower(c));
        EXPECT_TRUE(CharEqualNoCase(c, upper)) << int(c);
        EXPECT_EQ(CharCompareNoCase(c, lower), 0) << int(c);
        // The platform functions return any non-zero number for yes, so the result is turned into
        // a bool before the two are compared.
        EXPECT_EQ(CharIsAlpha(c), iswalpha(c) != 0) << int(c);
        EXPECT_EQ(CharIsAlnum(c), iswalnum(c) != 0) << int(c);
        EXPECT_EQ(CharIsUpper(c), iswupper(c) != 0) << int(c);
        EXPECT_EQ(CharIsLower(c), iswlower(c) != 0) << int(c);
    }
    // The null character equals nothing, not even itself, so a comparison loop cannot run on past
    // the end of two texts.
    EXPECT_FALSE(CharEqualNoCase(0, 0));
    // By plain code 'a' (97) is above 'B' (66) and 'Z' (90) is below 'a' (97). The signs expected
    // here come out only when case is folded before the order is taken.
    EXPECT_LT(CharCompareNoCase(L'a', L'B'), 0);
    EXPECT_GT(CharCompareNoCase(L'Z', L'a'), 0);
}
} // namespace

// The order of the three stages matters: the first needs tables that nobody has built yet, and the
// last needs every user to have released them. A test that left the tables built would break the
// first stage.
TEST(CaseTables, AsciiRulesUntilTablesAreBuiltAndAfterTheyAreFreed)
{
    ExpectAsciiAgreesWithPlatform();
    EXPECT_FALSE(CharEqualNoCase(kCapitalEAcute, kSmallEAcute));
    EXPECT_NE(ComparePrefixNoCase(L"\u00C9T\u00C9", L"\u00E9t\u00E9"), 0);
    {
        CaseTablesScope tables;
        // A second user (another engine of the process) leaves again: the
        // first one still compares with the tables.
        EXPECT_TRUE(InitCaseTables()) << "a second call returns at once";
        // Pairs with the second InitCaseTables only; the scope's own use is still open, so the
        // checks that follow must still see the tables.
        FreeCaseTables();
        ExpectAsciiAgreesWithPlatform();
        EXPECT_TRUE(CharEqualNoCase(kCapitalEAcute, kSmallEAcute));
        EXPECT_TRUE(CharEqualNoCase(kCyrillicCapitalZhe, kCyrillicSmallZhe));
        EXPECT_EQ(ComparePrefixNoCase(L"\u00C9T\u00C9 2014", L"\u00E9t\u00E9"), 0);
        EXPECT_TRUE(CharIsUpper(kCapitalEAcute));
        EXPECT_TRUE(CharIsLower(kSmallEAcute));
        EXPECT_TRUE(CharIsAlnum(kCyrillicSmallZhe));
        // A digit is the case that separates the two tests: not a letter, yet alphanumeric.
        EXPECT_FALSE(CharIsAlpha(L'1'));
        EXPECT_TRUE(CharIsAlnum(L'1'));
    }
    // The scope has ended and given up the last use, so the accented pair is unequal again.
    EXPECT_FALSE(CharEqualNoCase(kCapitalEAcute, kSmallEAcute));
}

TEST(TextRoutines, PrefixComparisons)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* prefix;
        int exact;
        int noCase;   // sign only
        int wildcard; // 0 or non-zero
    };
    // The wildcard column differs from the others where a star appears: "abcdef" against "abc*" is
    // 1 in the plain comparisons, as 'd' sorts after '*', but 0 with wildcards. The star also
    // accepts nothing at all, as "abc" shows. A null text or prefix gives 2 or -2 in the exact
    // comparison, apart from the ordinary 1 and -1.
    const Case cases[] = {
        {L"Software\\Classes", L"Software", 0, 0, 0},
        {L"software\\classes", L"SOFTWARE", 1, 0, 0},
        {L"Soft", L"Software", -1, -1, 1},
        {L"abcdef", L"abc*", 1, 1, 0},
        {L"abc", L"abc*", -1, -1, 0},
        {L"abd", L"abc*", 1, 1, 1},
        {L"anything", L"", 0, 0, 0},
        {L"text", nullptr, 2, 1, 1},
        {nullptr, L"prefix", -2, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.text ? c.text : L"(null)") << " / " << (c.prefix ? c.prefix : L"(null)"));
        EXPECT_EQ(ComparePrefix(c.text, c.prefix), c.exact);
        const int noCase = ComparePrefixNoCase(c.text, c.prefix);
        // Reduces any result to its sign, so 5 becomes 1 and -3 becomes -1; the size of the number
        // is not part of the check.
        EXPECT_EQ((noCase > 0) - (noCase < 0), c.noCase);
        EXPECT_EQ(ComparePrefixWildcard(c.text, c.prefix) != 0, c.wildcard != 0);
    }
    const wchar_t* text = L"HKEY_LOCAL_MACHINE\\Software";
    // The prefix has 18 letters and a backslash, so the result points at "Software", 19 characters
    // in. No match gives null, while an empty prefix gives the text itself.
    EXPECT_EQ(SkipPrefixNoCase(text, L"hkey_local_machine\\"), text + 19);
    EXPECT_EQ(SkipPrefixNoCase(text, L""), text);
    EXPECT_EQ(SkipPrefixNoCase(text, L"HKEY_USERS"), nullptr);
}

TEST(TextRoutines, MatchWildcard)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* pattern;
        bool matches;
    };
    // "*.*" accepts a text without a dot, as file searches do. A pattern ending in "\*" still
    // needs that backslash in the text, so the Vendor key itself does not match the pattern for
    // what lies below it.
    const Case cases[] = {
        {L"anything at all", L"*.*", true},
        {L"HKEY_CURRENT_USER\\Software\\Vendor\\App", L"hkey_current_user\\software\\vendor\\*", true},
        {L"HKEY_CURRENT_USER\\Software\\Vendor", L"hkey_current_user\\software\\vendor\\*", false},
        {L"abcdef", L"abc", true}, // a longer text is accepted
        {L"ab", L"abc", false},
        {L"abc", L"a?c", true},
        {L"abXYZc", L"a*c", true},
        {L"abXYZd", L"a*c", false},
        {L"Setup.exe", L"*.EXE", true},
        {L"Setup.exe", L"s*p*.e?e", true},
        {L"readme.txt", L"*.exe", false},
        {L"", L"*", true},
        {L"", L"a", false},
    };
    for (const Case& c : cases)
    {
        // Like the comparisons, the function returns 0 for a match.
        EXPECT_EQ(MatchWildcard(c.text, c.pattern) == 0, c.matches) << c.text << L" ~ " << c.pattern;
    }
}

TEST(TextRoutines, Searches)
{
    // Offsets used below: the first backslash is at 2, "App" at 17, the last backslash at 20,
    // "app.EXE" at 21 and the blank after it at 28.
    const wchar_t* text = L"C:\\Program Files\\App\\app.EXE /s";
    // The exact search finds the folder at 17 and not the file at 21; with case ignored, the last
    // "APP" is the one at 21.
    EXPECT_EQ(FindText(text, L"App"), text + 17);
    EXPECT_EQ(FindText(text, L""), text);
    EXPECT_EQ(FindText(L"ab", L"abc"), nullptr);
    EXPECT_EQ(FindTextNoCase(text, L"APP.exe"), text + 21);
    // An empty part is found at the start of a text, except that this function finds nothing in an
    // empty text.
    EXPECT_EQ(FindTextNoCase(L"", L""), nullptr);
    EXPECT_EQ(FindTextNoCase(text, L""), text);
    // Points behind the match: ".EXE" covers 24 to 27, so the result is 28, where the arguments of
    // a command line begin.
    EXPECT_EQ(FindTextEndNoCase(text, L".exe"), text + 28);
    EXPECT_EQ(FindTextEndNoCase(text, L".dll"), nullptr);
    EXPECT_EQ(FindLastText(text, L"\\"), text + 20);
    EXPECT_EQ(FindLastTextNoCase(text, L"APP"), text + 21);
    EXPECT_EQ(FindLastTextNoCase(text, L""), text);
    // A one-letter part at the very first character is not found; a longer one is.
    const wchar_t* leading = L"xabc";
    const wchar_t* twice = L"xabx";
    const wchar_t* leadingPair = L"xyab";
    EXPECT_EQ(FindLastText(leading, L"x"), nullptr);
    EXPECT_EQ(FindLastText(twice, L"x"), twice + 3);
    EXPECT_EQ(FindLastText(leadingPair, L"xy"), leadingPair);
    EXPECT_EQ(FindFirstChar(text, L'\\'), text + 2);
    EXPECT_EQ(FindLastChar(text, L'\\'), text + 20);
    EXPECT_EQ(FindLastChar(text, L'#'), nullptr);

    // Positions count from 1, so 0 can mean not found. An empty string ends the list as a null
    // pointer does, which is why the entry behind it gives 0.
    const wchar_t* list[] = {L"first", L"Second", L"third", L"", L"after the end"};
    EXPECT_EQ(IndexInList(L"SECOND", list), 2);
    EXPECT_EQ(IndexInList(L"after the end", list), 0);
    const wchar_t* nullEnded[] = {L"one", nullptr};
    EXPECT_EQ(IndexInList(L"one", nullEnded), 1);
}

TEST(TextRoutines, ReplaceTrimAndAppend)
{
    struct Replace
    {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* replacement;
        bool last;
        size_t maxLength;
        bool result;
        const wchar_t* expected;
    };
    // Each call replaces one occurrence, the first or the last, and finds it without regard to
    // case. The maximum counts the terminating null: "abcdef" with b replaced would be "aXYZcdef",
    // and a limit of 6 cuts it to the five characters "aXYZc" while still reporting success. An
    // empty search text changes nothing and returns false.
    const Replace replaces[] = {
        {L"C:\\Windows\\System32\\x.dll", L"system32", L"Sysnative", false, 64, true, L"C:\\Windows\\Sysnative\\x.dll"},
        {L"a.b.c", L".", L"-", true, 64, true, L"a.b-c"},
        {L"a.b.c", L".", L"", false, 64, true, L"ab.c"},
        {L"abcdef", L"b", L"XYZ", false, 6, true, L"aXYZc"},
        {L"abc", L"z", L"y", false, 64, false, L"abc"},
        {L"abc", L"", L"y", false, 64, false, L"abc"},
    };
    for (const Replace& r : replaces)
    {
        // The text is edited in place, so each row gets its own writable copy.
        wchar_t buffer[64] = {};
        wcscpy(buffer, r.text);
        EXPECT_EQ(ReplaceText(buffer, r.find, r.replacement, r.last, r.maxLength), r.result) << r.text;
        EXPECT_STREQ(buffer, r.expected);
    }

    struct Trim
    {
        const wchar_t* text;
        const wchar_t* expected;
    };
    // Beyond blanks and quotes, control characters such as the bell go too, and so does a trailing
    // backslash followed by the digit 0, as in the third row.
    const Trim trims[] = {
        {L"  \"C:\\Program Files\\App\\app.exe\"  ", L"C:\\Program Files\\App\\app.exe"},
        {L"\t\r\nvalue\a", L"value"},
        {L"C:\\Windows\\x.dll\\0", L"C:\\Windows\\x.dll"},
        {L"  ", L""},
        {L"", L""},
    };
    for (const Trim& t : trims)
    {
        wchar_t buffer[64] = {};
        wcscpy(buffer, t.text);
        // The returned pointer is what counts here; the start of the buffer is not checked.
        EXPECT_STREQ(TrimText(buffer), t.expected);
    }
    wchar_t withCommas[] = L",,value,,";
    EXPECT_STREQ(TrimChars(withCommas, L','), L"value");
    char narrow[] = " \"narrow\" ";
    EXPECT_STREQ(TrimTextA(narrow), "narrow");
    EXPECT_STREQ(SkipBlanks(L" \t x"), L"x");

    wchar_t small[8] = L"abc";
    // Eight places hold seven characters and the null, so four of the seven new letters fit after
    // "abc" and the result is the new length 7. A full buffer and an empty addition both give 0.
    EXPECT_EQ(AppendTextBounded(small, L"defghij", 8), 7u);
    EXPECT_STREQ(small, L"abcdefg");
    EXPECT_EQ(AppendTextBounded(small, L"x", 8), 0u) << "the buffer is full";
    EXPECT_EQ(AppendTextBounded(small, L"", 8), 0u);
}

TEST(TextRoutines, NumbersAndConversions)
{
    // The second argument limits the digits read, with -1 for no limit. Leading blanks do not
    // count towards it, since "  040904b0" with 8 still yields all eight digits. A first x is
    // skipped even between digits, so "1x2x3" reads as 0x12.
    EXPECT_EQ(ParseHexA("0x1F", -1), 31u);
    EXPECT_EQ(ParseHexA("1F 23", -1), 31u);
    EXPECT_EQ(ParseHexA("  040904b0", 8), 0x040904B0u);
    EXPECT_EQ(ParseHexA("040904b0", 4), 0x0409u);
    EXPECT_EQ(ParseHexA("1x2x3", -1), 0x12u) << "a second x ends the reading";
    EXPECT_EQ(ParseHexA("zz", -1), 0u);

    const wchar_t* first = IntToText(-42);
    EXPECT_STREQ(first, L"-42");
    // Calls 2 to 16 must each return another buffer than the first call did. A caller can
    // therefore hold a result for 15 further calls; the next one overwrites it, as the checks
    // after the loop show.
    for (int i = 1; i < 16; ++i)
    {
        EXPECT_NE(IntToText(i), first);
    }
    EXPECT_EQ(IntToText(7), first) << "the 17th call reuses the first buffer";
    EXPECT_STREQ(first, L"7");

    wchar_t wide[4] = {};
    // The target size counts characters and includes the null, so 4 places take 3 letters and the
    // result is 3.
    EXPECT_EQ(NarrowToWide(CP_ACP, "abcdef", wide, 4), 3u) << "cut to the target";
    EXPECT_STREQ(wide, L"abc");
    char narrow[4] = {};
    EXPECT_EQ(WideToNarrow(CP_ACP, L"abcdef", narrow, 4), 3u);
    EXPECT_STREQ(narrow, "abc");
    wchar_t buffer[16] = {};
    // This variant is given its size in bytes, 32 for the 16 characters, unlike the two
    // conversions above.
    EXPECT_EQ(NarrowToWideBuffer("text", buffer, sizeof(buffer)), 4u);
    EXPECT_STREQ(buffer, L"text");
    EXPECT_STREQ(NarrowToWideTemp("temp"), L"temp");
    EXPECT_STREQ(WideToNarrowTemp(L"temp"), "temp");

    TestSupport::SandboxFolder folder;
    // A full path is needed, because the profile functions look for a bare file name in the
    // Windows folder.
    const std::wstring ini = folder.Path() + L"settings.ini";
    EXPECT_TRUE(WriteIniInt(L"Section", L"Count", -17, ini.c_str()));
    // The function returns an unsigned number; -17 converts to the same 32-bit value, so the
    // comparison holds.
    EXPECT_EQ(GetPrivateProfileIntW(L"Section", L"Count", 0, ini.c_str()), -17);

    wchar_t* block = AllocWide(8);
    ASSERT_NE(block, nullptr);
    // The last of the eight places is read to show that the block comes zeroed over its whole
    // length.
    EXPECT_EQ(block[7], 0);
    FreeWide(block);
}

TEST(TextRoutines, ValidFileNameCharacters)
{
    // Going through std::wstring leaves out the literal's terminating null, which a loop over the
    // array would include. The blank is among the refused characters, and an accented letter is
    // accepted in the loop below.
    for (const wchar_t c : std::wstring(L" \"\\:<>/|?*\t\x1f"))
    {
        EXPECT_FALSE(IsValidFileNameChar(c)) << int(c);
    }
    for (const wchar_t c : std::wstring(L"aZ09._-~()\u00E9"))
    {
        EXPECT_TRUE(IsValidFileNameChar(c)) << int(c);
    }
}
