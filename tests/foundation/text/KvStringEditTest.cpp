// The wider KvString members: narrow input, edits, searches, the ordering,
// numbers, and the code-page aware conversions and holders.
#include "foundation/text/KvBaseString.h"
#include "foundation/text/KvString.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Copies by the stored length and not up to the terminator, so an embedded zero or a wrong length
// shows up in the comparison.
std::wstring W(const KvString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

// Turns the pieces into standard strings so that whole lists can be compared at once and printed
// on a mismatch.
std::vector<std::wstring> Pieces(const std::vector<KvString>& list)
{
    std::vector<std::wstring> out;
    for (const KvString& piece : list)
        out.push_back(W(piece));
    return out;
}
} // namespace

TEST(KvStringNarrow, NarrowCharactersAreSignExtendedAndTextsConverted)
{
    KvString s;
    // A single narrow character is widened by value, with no code page involved: 0xE9 as a signed
    // char is -23, and -23 in 16 bits is 0xFFE9.
    s = static_cast<char>(0xE9);
    ASSERT_EQ(s.GetLength(), 1);
    EXPECT_EQ(static_cast<unsigned>(s.GetAt(0)), 0xFFE9u);
    s += 'A';
    EXPECT_EQ(static_cast<unsigned>(s.GetAt(1)), 0x41u);
    EXPECT_EQ(W(s + static_cast<char>(0x80)).back(), static_cast<wchar_t>(0xFF80));
    EXPECT_EQ(W('x' + KvString(L"y")), L"xy");
    EXPECT_EQ(W(L"a" + KvString(L"b") + L'c'), L"abc");

    EXPECT_EQ(W(KvString("plain")), L"plain");
    EXPECT_EQ(W(KvString(static_cast<const char*>(nullptr))), L"");
    EXPECT_EQ(W(KvString("abcdef", 3)), L"abc");
    // A byte above 0x7F becomes a question mark in this code page; the conversion does not fail
    // because of it.
    EXPECT_EQ(W(KvString("A\xE9", KvCodePage{KvOSAL::kCodePageAscii7})), L"A?");
    EXPECT_EQ(W(KvString("\xC3\xA4", KvCodePage{CP_UTF8})), L"\x00E4");
    EXPECT_EQ(W(KvString(L"abcdef", 2)), L"ab");
    EXPECT_EQ(W(KvString(L"abc", 0)), L"");
    EXPECT_EQ(W(KvString(L'-', 3)), L"---");
    EXPECT_EQ(W(KvString(L'-', -1)), L"");
}

TEST(KvStringEdit, EditsFollowTheirRules)
{
    KvString s(L"abcde");
    // Delete returns the length from before the edit, not the new one: "abcde" gives 5 although
    // three characters are left.
    EXPECT_EQ(s.Delete(1, 2), 5);
    EXPECT_EQ(W(s), L"ade");
    // Out of range is clamped to the text, never written past it.
    EXPECT_EQ(s.Delete(2, 50), 3);
    EXPECT_EQ(W(s), L"ad");
    // A negative index is taken as 0 and the count is not shortened for it, so one character still
    // goes from the front.
    EXPECT_EQ(s.Delete(-4, 1), 2);
    EXPECT_EQ(W(s), L"d");
    EXPECT_EQ(s.Delete(5, 1), 1);
    EXPECT_EQ(s.SetAt(0, L'x'), 0);
    // The text is one character long here, so index 1 is the place of the terminator. SetAt
    // refuses it with -1 and changes nothing.
    EXPECT_EQ(s.SetAt(1, L'y'), -1);
    EXPECT_EQ(W(s), L"x");
    // Reading outside the text gives 0 on either side.
    EXPECT_EQ(s.GetAt(7), 0);
    EXPECT_EQ(s.GetAt(-1), 0);

    KvString banana(L"banana");
    const KvString shared(banana);
    EXPECT_EQ(banana.Remove(L'a'), 3);
    EXPECT_EQ(W(banana), L"bnn");
    EXPECT_EQ(W(shared), L"banana") << "a change never reaches a sharer";
    EXPECT_EQ(banana.Replace(L'n', L'm'), 2);
    EXPECT_EQ(W(banana), L"bmm");
    // Replacing a character by itself counts as no change: the result is 0 although the text holds
    // two of them.
    EXPECT_EQ(banana.Replace(L'm', L'm'), 0);

    // The number in the middle picks the overload in the switch below; 5 is handled by the default
    // branch.
    const struct
    {
        const wchar_t* text;
        int how;
        const wchar_t* expected;
    } trims[] = {
        {L" \t \t", 0, L""}, {L" \t x \t", 0, L"x \t"}, {L"--x--", 1, L"x--"}, {L"--x--", 2, L"--x"},
        {L"xxab", 3, L"ab"}, {L"  a  ", 4, L"a  "},     {L"ab\\\\", 5, L"ab"},
    };
    for (const auto& c : trims)
    {
        SCOPED_TRACE(c.text);
        KvString t(c.text);
        switch (c.how)
        {
        case 0:
            t.TrimLeft(L" \t");
            break;
        case 1:
            t.TrimLeft(L'-');
            break;
        case 2:
            t.TrimRight(L'-');
            break;
        case 3:
            t.TrimStartChars(L"x");
            break;
        case 4:
            t.TrimLeft();
            break;
        default:
            t.TrimRightChars(L"\\");
        }
        EXPECT_EQ(W(t), c.expected);
    }
    // A null or empty set trims nothing. It does not fall back to white space, which the call
    // without an argument removes.
    KvString untouched(L"  a");
    untouched.TrimLeft(static_cast<const wchar_t*>(nullptr));
    untouched.TrimLeft(L"");
    EXPECT_EQ(W(untouched), L"  a");
}

TEST(KvStringEdit, LockedBuffersAreNeverShared)
{
    KvString locked(L"private");
    // A locked buffer can be written through its pointer at any time, so copying and assigning
    // must both duplicate the text; a sharer would change along with it. After the unlock, copies
    // share again.
    locked.LockBuffer();
    KvString copy(locked);
    EXPECT_NE(copy.GetString(), locked.GetString());
    KvString assigned;
    assigned = locked;
    EXPECT_NE(assigned.GetString(), locked.GetString());
    locked.UnlockBuffer();
    KvString shared(locked);
    EXPECT_EQ(shared.GetString(), locked.GetString());

    KvString grown(L"x");
    grown.GetBuffer(300);
    grown.ReleaseBuffer();
    grown.FreeExtra();
    EXPECT_EQ(W(grown), L"x");
    KvString empty;
    // Locking and unlocking must also work on a string that has never held any text.
    empty.LockBuffer();
    empty.UnlockBuffer();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(KvStringSearch, SearchesAndPieces)
{
    const KvString s(L"Hello, World");
    EXPECT_EQ(s.Find(L'o'), 4);
    EXPECT_EQ(KvString().Find(L'o'), -1);
    // The search starts at the given index, so the match at 4 is skipped and the one at 8 found. A
    // negative start counts as 0, and a start beyond the length of 12 finds nothing.
    EXPECT_EQ(s.Find(L"o", 5), 8);
    EXPECT_EQ(s.Find(L"o", -3), 4);
    EXPECT_EQ(s.Find(L"o", 13), -1);
    EXPECT_EQ(s.FindNoCase(KvString(L"WORLD")), 7);
    // The result is the first place in the text that holds any character of the set: the comma at
    // 5 comes before the W at 7.
    EXPECT_EQ(s.FindOneOf(L",W"), 5);
    EXPECT_EQ(s.ReverseFind(L'o'), 8);
    // The leading run ends at the first small l, because the set holds only the capital one: case
    // matters here.
    EXPECT_EQ(W(s.SpanIncluding(L"HeL")), L"He");
    EXPECT_EQ(W(s.SpanExcluding(L",")), L"Hello");
    EXPECT_TRUE(s.StartsWith(L"Hell"));
    // An empty prefix never matches, and neither does an empty suffix below. Code that wants
    // "starts with nothing" to be true has to test for it itself.
    EXPECT_FALSE(s.StartsWith(L""));
    EXPECT_FALSE(s.StartsWith(L"hell"));
    EXPECT_TRUE(s.EndsWith(L"World"));
    // The suffix is one character longer than the text, so the comparison must not begin before
    // the start of the buffer.
    EXPECT_FALSE(s.EndsWith(L"xHello, World"));
    EXPECT_FALSE(s.EndsWith(L""));

    // Separators at the very start or end make no empty piece, but two in a row between pieces do:
    // "&a&&b&" gives a, an empty piece and b. An empty text gives no pieces and still counts as
    // success.
    const struct
    {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } tokens[] = {
        {L"&a&&b&", {L"a", L"", L"b"}},
        {L"a=1&b=2", {L"a=1", L"b=2"}},
        {L"plain", {L"plain"}},
        {L"", {}},
    };
    for (const auto& c : tokens)
    {
        SCOPED_TRACE(c.text);
        std::vector<KvString> list;
        EXPECT_TRUE(KvString(c.text).Tokenize(L"&", list));
        EXPECT_EQ(Pieces(list), c.pieces);
    }

    KvString out(L"old");
    // The piece index starts at 0, so 2 picks the third piece.
    EXPECT_TRUE(KvString::ExtractSubString(out, L"x,y,z", 2, L','));
    EXPECT_EQ(W(out), L"z");
    EXPECT_TRUE(KvString::ExtractSubString(out, L"x,y,z", 0, L','));
    EXPECT_EQ(W(out), L"x");
    // The two failures differ: an index past the last piece empties the output, while a null
    // source leaves it as it was.
    EXPECT_FALSE(KvString::ExtractSubString(out, L"x,y,z", 3, L','));
    EXPECT_TRUE(out.IsEmpty());
    out = L"kept";
    EXPECT_FALSE(KvString::ExtractSubString(out, nullptr, 0, L','));
    EXPECT_EQ(W(out), L"kept");
}

TEST(KvStringCompare, OrdersByUnsignedCodeUnits)
{
    // The order column is the sign expected for left against right, and each operator is checked
    // against it. 0xFFE9 has to sort above z; as a signed 16-bit value it would be -23 and sort
    // below.
    const struct
    {
        const wchar_t* left;
        const wchar_t* right;
        int order;
    } cases[] = {
        {L"abc", L"abd", -1}, {L"abc", L"abcd", -1},      {L"", L"a", -1}, {L"abc", L"abc", 0}, {L"Z", L"a", -1},
        {L"\xFFE9", L"z", 1}, {L"\x00E9", L"\xFFE9", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.order);
        const KvString l(c.left);
        const KvString r(c.right);
        EXPECT_EQ(l < r, c.order < 0);
        EXPECT_EQ(l > r, c.order > 0);
        EXPECT_EQ(l == r, c.order == 0);
        EXPECT_EQ(l != c.right, c.order != 0);
        EXPECT_EQ(l <= c.right, c.order <= 0);
        EXPECT_EQ(c.left >= r, c.order >= 0);
        EXPECT_EQ(c.left < r, c.order < 0);
    }
    // The larger key goes in first, so finding "a" at the front shows that the map sorted by
    // KvStringLess.
    std::map<KvString, int, KvStringLess> byName{{KvString(L"b"), 2}, {KvString(L"a"), 1}};
    EXPECT_EQ(W(byName.begin()->first), L"a");
    EXPECT_EQ(KvString(L"abc").CollateNoCase(L"ABC"), 0);
    EXPECT_LT(KvString(L"abc").Collate(L"abd"), 0);
}

TEST(KvStringNumbers, FormatsParsesAndMessages)
{
    KvString s;
    // Six decimals are written, as the run-time library does for %f without a precision.
    s.FormatDouble(1.5);
    EXPECT_EQ(W(s), L"1.500000");
    s.FormatFloat(0.25f);
    EXPECT_EQ(W(s), L"0.250000");
    s.FormatInt(-7);
    EXPECT_EQ(W(s), L"-7");
    // The value does not fit into 32 bits, so a cut to int in either the formatting or the parsing
    // would show.
    s.FormatInt64(-9000000000LL);
    EXPECT_EQ(W(s), L"-9000000000");
    EXPECT_EQ(s.ParseInt64(), -9000000000LL);
    EXPECT_DOUBLE_EQ(KvString(L"2.5").ParseDouble(), 2.5);
    EXPECT_FLOAT_EQ(KvString(L"0.5").ParseFloat(), 0.5f);
    EXPECT_EQ(KvString(L"ff").ParseULong(16), 255u);

    KvString message(L"kept");
    // In a Windows message format a bare %2 stands for a text pointer. The !d! makes it a number;
    // without it the 4 would be used as an address.
    EXPECT_TRUE(message.FormatMessage(L"%1 of %2!d!", L"three", 4));
    EXPECT_EQ(W(message), L"three of 4");
    KvString system(L"kept");
    // The wording depends on the language of the system, so the test only asks for some text that
    // differs from the old one.
    EXPECT_TRUE(system.LoadSystemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(system.IsEmpty());
    EXPECT_NE(W(system), L"kept");
    KvString none(L"kept");
    // When no message is found the string keeps its old text.
    EXPECT_FALSE(none.LoadSystemMessage(0x2FFFFFFF));
    EXPECT_EQ(W(none), L"kept");
}

TEST(TextConversions, CodePagesAndCallerBuffers)
{
    const auto ascii = KvOSAL::MultiByteToWideText("\x41\xE9", KvOSAL::kCodePageAscii7);
    ASSERT_TRUE(ascii);
    EXPECT_STREQ(ascii.get(), L"A?");
    // Null and empty input give an empty holder, not a holder with an empty text, so callers must
    // test the result before they read through it.
    EXPECT_FALSE(KvOSAL::MultiByteToWideText("", CP_UTF8));
    EXPECT_FALSE(KvOSAL::MultiByteToWideText(nullptr, CP_UTF8));
    EXPECT_FALSE(KvOSAL::DuplicateWideText(L""));
    EXPECT_STREQ(KvOSAL::AnsiToWideText("abc").get(), L"abc");

    const auto same = KvOSAL::ConvertNarrowText("\xE4", 1252, 1252);
    EXPECT_STREQ(same.get(), "\xE4");
    // One byte can become two: 0xE4 in 1252 is U+00E4, which UTF-8 writes as C3 A4.
    EXPECT_STREQ(KvOSAL::ConvertNarrowText("\xE4", 1252, CP_UTF8).get(), "\xC3\xA4");
    EXPECT_STREQ(KvOSAL::ConvertNarrowText("\xE4", 1252, KvOSAL::kCodePageAscii7).get(), "?");
    EXPECT_FALSE(KvOSAL::ConvertNarrowText("", 1252, CP_UTF8));

    // The array is filled without a terminator, so the zero after "abc" can only come from the
    // call: of four places, three hold text.
    char narrow[4] = {'x', 'x', 'x', 'x'};
    KvOSAL::WideToAnsi(narrow, L"abcdef", 4);
    EXPECT_STREQ(narrow, "abc") << "cut to the buffer, always terminated";
    wchar_t wide[8] = {L'x'};
    EXPECT_EQ(KvOSAL::AnsiToWideZ(wide, "hi", 8), wide);
    EXPECT_STREQ(wide, L"hi");
    // A null source gives null back and leaves the buffer as it was.
    EXPECT_EQ(KvOSAL::AnsiToWideZ(wide, nullptr, 8), nullptr);
    EXPECT_STREQ(wide, L"hi");
    // With a size of 0 nothing may be written, not even a terminator.
    KvOSAL::AnsiToWide(wide, "zz", 0);
    EXPECT_STREQ(wide, L"hi");
}

TEST(KvAString, KeepsTextAndSourceCodePages)
{
    // The arguments are the text, the code page to store it in and the code page it comes in.
    const KvOSAL::KvAString utf8("\xE4", CP_UTF8, 1252);
    EXPECT_STREQ(utf8.GetString(), "\xC3\xA4");
    EXPECT_EQ(utf8.GetSourceCodePage(), 1252u);

    // Converting again would read C3 and A4 as two characters of 1252 and turn them into four
    // bytes.
    const KvOSAL::KvAString copy(utf8);
    EXPECT_STREQ(copy.GetString(), "\xC3\xA4") << "a copy is not converted a second time";
    // Assignment takes over the code page together with the text: this holder starts with 1252 and
    // ends with UTF-8.
    KvOSAL::KvAString assigned(L"", 1252);
    assigned = utf8;
    EXPECT_STREQ(assigned.GetString(), "\xC3\xA4");
    EXPECT_EQ(assigned.GetCodePage(), static_cast<UINT>(CP_UTF8));

    // Converts the stored UTF-8 back to 1252. The source code page reads 1252 afterwards, although
    // the bytes converted were UTF-8.
    const KvOSAL::KvAString back(utf8, 1252);
    EXPECT_STREQ(back.GetString(), "\xE4");
    EXPECT_EQ(back.GetSourceCodePage(), 1252u);

    // Only the code pages are set here. Narrow text assigned later is read as 1252 and stored as
    // UTF-8, so FC becomes C3 BC.
    KvOSAL::KvAString edited(CP_UTF8, 1252);
    EXPECT_TRUE(edited.IsEmpty());
    edited = "\xFC";
    EXPECT_STREQ(edited.GetString(), "\xC3\xBC");
    edited = L"\x00E4x";
    EXPECT_STREQ(edited.GetString(), "\xC3\xA4x");
    char* buffer = edited.GetBuffer(10);
    EXPECT_EQ(edited.GetBuffer(), buffer) << "one edit buffer until it is released";
    // Text written into the edit buffer is still in the source code page. ReleaseBuffer converts
    // it, so F6 reads back as C3 B6.
    strcpy(buffer, "\xF6");
    edited.ReleaseBuffer();
    EXPECT_STREQ(edited.GetString(), "\xC3\xB6");
}

TEST(KvWString, ConvertsFromItsCodePage)
{
    KvOSAL::KvWString fromUtf8("\xC3\xA4", CP_UTF8);
    EXPECT_STREQ(fromUtf8.GetString(), L"\x00E4");
    // The code page from the constructor stays in force for later assignments, so these two bytes
    // give one character.
    fromUtf8 = "\xC3\xB6";
    EXPECT_STREQ(fromUtf8.GetString(), L"\x00F6");
    const KvOSAL::KvWString copy(fromUtf8);
    EXPECT_STREQ(copy.GetString(), L"\x00F6");
    EXPECT_EQ(copy.GetCodePage(), static_cast<UINT>(CP_UTF8));

    const KvOSAL::KvAString narrow(L"\x00FC", CP_UTF8);
    // No code page is passed, so it has to come from the narrow holder; read as 1252, its two
    // bytes would give two characters.
    EXPECT_STREQ(KvOSAL::KvWString(narrow).GetString(), L"\x00FC");

    KvOSAL::KvWString empty;
    EXPECT_TRUE(empty.IsEmpty());
    wcscpy(empty.GetBuffer(5), L"abc");
    empty.ReleaseBuffer();
    EXPECT_STREQ(empty.GetString(), L"abc");
}
