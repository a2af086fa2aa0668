/*
 * Checks the copy-on-write string at the level of its buffers, and then the operations built on
 * top. Two strings share a buffer when their character pointers are equal, so many tests compare
 * pointers, while an inspector class reads the reference count and capacity from the buffer
 * header. Tables cover edits, substrings and trimming, with clamped, empty and null input. Further
 * tests take the format length estimate and the block pool on their own. At the end, several
 * threads copy and change the same two strings, and both counts must come back to 1.
 */
#include "foundation/text/KvString.h"
#include "foundation/text/KvStringBlockPool.h"
#include "foundation/text/KvStringFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

// Reads the buffer header the string points into.
class KvStringInspector
{
  public:
    static LONG RefCount(const KvString& s) { return s.GetData()->nRefs; }
    static int Capacity(const KvString& s) { return s.GetData()->nAllocLength; }
    // A default-built string points at the common empty buffer, so an equal pointer identifies it.
    // A string that is empty but has kept a buffer of its own gives false.
    static bool IsSharedEmpty(const KvString& s) { return s.GetString() == KvString().GetString(); }
};

namespace
{
using Inspect = KvStringInspector;

// The text passes through a zero-terminated pointer, so a c of 0 would give an empty string. The
// count must not be negative, as the cast would make it huge.
KvString Repeat(wchar_t c, int count)
{
    return KvString(std::wstring(static_cast<std::size_t>(count), c).c_str());
}

TEST(KvStringSharing, CopiesShareOneBufferAndCountReferences)
{
    KvString a(L"shared");
    {
        KvString b(a);
        EXPECT_EQ(a.GetString(), b.GetString());
        EXPECT_EQ(Inspect::RefCount(a), 2);

        // Self-assignment and assignment between sharers leave the count alone.
        KvString& alias = b;
        b = alias;
        b = a;
        a = b;
        EXPECT_EQ(Inspect::RefCount(a), 2);

        // The third holder raises the count to 3; at the end of the block b and c both let go,
        // which leaves 1.
        KvString c;
        c = a;
        EXPECT_EQ(Inspect::RefCount(a), 3);
    }
    EXPECT_EQ(Inspect::RefCount(a), 1);
}

TEST(KvStringSharing, ChangingACopyUnsharesIt)
{
    KvString a(L"abc");
    KvString b(a);
    // The append must move b to a new buffer before it writes. That gives up its reference, so
    // both counts are 1 afterwards.
    b += L"d";
    EXPECT_STREQ(a.GetString(), L"abc");
    EXPECT_STREQ(b.GetString(), L"abcd");
    EXPECT_EQ(Inspect::RefCount(a), 1);
    EXPECT_EQ(Inspect::RefCount(b), 1);

    KvString c(a);
    c.MakeUpper();
    KvString d(a);
    // GetBuffer(0) asks for no extra room, but the pointer it returns may be written through, so
    // it has to unshare the text all the same.
    d.GetBuffer(0)[0] = L'x';
    d.ReleaseBuffer();
    KvString e(a);
    e.Replace(L"b", L"B");
    KvString f(a);
    f.TrimStartChars(L"a");
    EXPECT_STREQ(a.GetString(), L"abc");
    EXPECT_STREQ(c.GetString(), L"ABC");
    EXPECT_STREQ(d.GetString(), L"xbc");
    EXPECT_STREQ(e.GetString(), L"aBc");
    EXPECT_STREQ(f.GetString(), L"bc");
    // Each of the copies took a reference and gave it up when it changed, so only a still holds
    // the buffer.
    EXPECT_EQ(Inspect::RefCount(a), 1);
}

TEST(KvStringSharing, EmptyStringsPointAtTheUncountedEmptyBuffer)
{
    KvString empty;
    KvString fromNull(static_cast<const wchar_t*>(nullptr));
    KvString fromBlank(L"");
    KvString copy(empty);
    for (const KvString* s : {&empty, &fromNull, &fromBlank, &copy})
    {
        EXPECT_EQ(s->GetString(), empty.GetString());
        // The count stays at -1 however many strings point here: copying and releasing must leave
        // the header of the common buffer alone.
        EXPECT_EQ(Inspect::RefCount(*s), -1);
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_STREQ(s->GetString(), L"");
    }
    // Assigning an empty string copies its (no) characters into an own
    // unshared buffer, which is kept.
    KvString assigned(L"x");
    const wchar_t* chars = assigned.GetString();
    assigned = empty;
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_EQ(assigned.GetString(), chars);

    // One side with text is enough to get a new buffer. Two empty sides, or an empty and a null
    // one, end at the common empty buffer.
    EXPECT_FALSE(Inspect::IsSharedEmpty(KvString(L"a") + KvString()));
    EXPECT_TRUE(Inspect::IsSharedEmpty(KvString() + KvString()));
    EXPECT_TRUE(Inspect::IsSharedEmpty(KvString() + static_cast<const wchar_t*>(nullptr)));
}

TEST(KvStringSharing, EmptyReleasesOnlyItsOwnReference)
{
    KvString a(L"text");
    KvString b(a);
    b.Empty();
    EXPECT_TRUE(Inspect::IsSharedEmpty(b));
    EXPECT_STREQ(a.GetString(), L"text");
    EXPECT_EQ(Inspect::RefCount(a), 1);
}

TEST(KvStringSharing, MoveLeavesTheSourceEmpty)
{
    KvString a(L"moved");
    const wchar_t* chars = a.GetString();
    // The buffer changes hands without being copied. The source must be left on the common empty
    // buffer, because it is still read below and assigned to again.
    KvString b(std::move(a));
    EXPECT_EQ(b.GetString(), chars);
    EXPECT_TRUE(Inspect::IsSharedEmpty(a));
    a = std::move(b);
    EXPECT_EQ(a.GetString(), chars);
    // Two moves have neither added a reference nor lost one.
    EXPECT_EQ(Inspect::RefCount(a), 1);
}

TEST(KvStringBuffers, CapacityIsThePoolsOrExactlyTheLength)
{
    struct Case
    {
        int length;
        int capacity;
    };
    // Lengths on both sides of each limit. A text takes the smallest of the capacities 64, 128,
    // 256 and 512 that holds it, so 65 characters get 128; above 512 the capacity is exactly the
    // length. The terminator is not part of the capacity, which is why 64 characters still fit
    // into 64.
    const Case cases[] = {{1, 64},    {64, 64},   {65, 128},  {128, 128}, {129, 256},
                          {256, 256}, {257, 512}, {512, 512}, {513, 513}, {5000, 5000}};
    for (const Case& c : cases)
    {
        KvString s = Repeat(L'z', c.length);
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(Inspect::Capacity(s), c.capacity) << "length " << c.length;
        EXPECT_EQ(s.GetString()[c.length], 0);
    }
}

TEST(KvStringBuffers, AppendsInPlaceUpToThePoolCapacity)
{
    // 65 characters land in a buffer for 128, so the loop can add 63 more without moving the text.
    KvString s = Repeat(L'a', 65);
    const wchar_t* chars = s.GetString();
    for (int i = 65; i < 128; ++i)
        s += L'b';
    EXPECT_EQ(s.GetLength(), 128);
    EXPECT_EQ(s.GetString(), chars);
    // The buffer is full at 128 characters; the next one needs a move to the size above, 256.
    s += L"c";
    EXPECT_NE(s.GetString(), chars);
    EXPECT_EQ(s.GetLength(), 129);
    EXPECT_EQ(Inspect::Capacity(s), 256);
    EXPECT_EQ(s.GetString()[128], L'c');
}

TEST(KvStringBuffers, AppendingTheStringToItself)
{
    KvString s(L"ab");
    // Source and target are one buffer. The first character copied overwrites the old terminator,
    // so the length must be taken before the copy starts. "ab" grows to four characters here and
    // to eight on the next line.
    s += s;
    s += s.GetString();
    EXPECT_STREQ(s.GetString(), L"abababab");
    s += static_cast<const wchar_t*>(nullptr);
    s += L"";
    s += KvString();
    EXPECT_STREQ(s.GetString(), L"abababab");
}

TEST(KvStringBuffers, AssigningTextReusesAnUnsharedBufferThatFits)
{
    KvString s(L"long enough");
    const wchar_t* chars = s.GetString();
    s = L"short";
    EXPECT_EQ(s.GetString(), chars);
    EXPECT_STREQ(s.GetString(), L"short");
    s = s.GetString() + 2; // overlapping source
    EXPECT_STREQ(s.GetString(), L"ort");

    // With a second holder the buffer must not be reused, even though "new" would fit: the other
    // string would change too.
    KvString sharer(s);
    s = L"new";
    EXPECT_NE(s.GetString(), sharer.GetString());
    EXPECT_STREQ(sharer.GetString(), L"ort");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(KvStringBuffers, ConcatenationMakesANewString)
{
    KvString a(L"left");
    KvString b(L"right");
    EXPECT_STREQ((a + b).GetString(), L"leftright");
    EXPECT_STREQ((a + L"-").GetString(), L"left-");
    EXPECT_STREQ((L"pre-" + a).GetString(), L"pre-left");
    EXPECT_NE((a + KvString()).GetString(), a.GetString());
}

TEST(KvStringBuffers, GetBufferAndReleaseBuffer)
{
    KvString s;
    wchar_t* buffer = s.GetBuffer(10);
    // Stops the test when there is too little room, since the lines below write into the buffer by
    // hand.
    ASSERT_GE(Inspect::Capacity(s), 10);
    wcscpy(buffer, L"abc");
    buffer[4] = L'x'; // beyond the 0, must not be counted
    // With -1 the length is counted up to the first zero. That zero is at index 3, so the x at
    // index 4 is not part of the text.
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_STREQ(s.GetString(), L"abc");

    // Growing keeps the text.
    KvString shared(s);
    // The buffer is shared at this point, so growing must copy the text and leave the other holder
    // alone. 600 lies above the largest pool capacity, so the capacity is exactly 600.
    buffer = s.GetBuffer(600);
    EXPECT_NE(buffer, shared.GetString());
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_EQ(Inspect::Capacity(s), 600);
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s.GetString(), L"ab");
    EXPECT_STREQ(shared.GetString(), L"abc");

    // A length beyond the capacity is held to the capacity.
    KvString small(L"q");
    // A text of one character has a buffer for 64, so 1000 is cut to 64 and not to the old length
    // of 1.
    small.ReleaseBuffer(1000);
    EXPECT_EQ(small.GetLength(), 64);

    // Sets the length and the terminator at once, so no ReleaseBuffer has to follow.
    buffer = s.GetBufferSetLength(5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(buffer[5], 0);
    s.GetBufferSetLength(0);
    EXPECT_TRUE(s.IsEmpty());

    // Asking for no room and releasing again must not give an empty string a buffer of its own.
    KvString none;
    none.GetBuffer(0);
    none.ReleaseBuffer(-1);
    EXPECT_TRUE(Inspect::IsSharedEmpty(none));
}

TEST(KvStringSubstrings, ClampsAndSharesTheWholeString)
{
    KvString s(L"0123456789");
    struct Case
    {
        const char* call;
        KvString result;
        const wchar_t* expected;
    };
    // The results are held as strings, not as text, so their references still exist when the count
    // is checked at the end. Mid(-3, 10) gives all ten characters: the start moves up to 0 and the
    // count is not cut by three. Negative counts give an empty result.
    const Case cases[] = {
        {"Mid(0, 10)", s.Mid(0, 10), L"0123456789"},
        {"Mid(-3, 10)", s.Mid(-3, 10), L"0123456789"},
        {"Mid(0, 99)", s.Mid(0, 99), L"0123456789"},
        {"Mid(2, 3)", s.Mid(2, 3), L"234"},
        {"Mid(5, 99)", s.Mid(5, 99), L"56789"},
        {"Mid(15, 2)", s.Mid(15, 2), L""},
        {"Mid(10, 1)", s.Mid(10, 1), L""},
        {"Mid(3, 0)", s.Mid(3, 0), L""},
        {"Mid(3, -1)", s.Mid(3, -1), L""},
        {"MidToEnd(7)", s.MidToEnd(7), L"789"},
        {"MidToEnd(-1)", s.MidToEnd(-1), L"0123456789"},
        {"MidToEnd(11)", s.MidToEnd(11), L""},
        {"Left(3)", s.Left(3), L"012"},
        {"Left(-1)", s.Left(-1), L""},
        {"Left(10)", s.Left(10), L"0123456789"},
        {"Right(3)", s.Right(3), L"789"},
        {"Right(-1)", s.Right(-1), L""},
        {"Right(10)", s.Right(10), L"0123456789"},
        {"Right(20)", s.Right(20), L"0123456789"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.result.GetString(), c.expected) << c.call;
        bool whole = wcscmp(c.expected, s.GetString()) == 0;
        EXPECT_EQ(c.result.GetString() == s.GetString(), whole) << c.call << " shares only the whole string";
        if (*c.expected == 0)
        {
            EXPECT_TRUE(Inspect::IsSharedEmpty(c.result)) << c.call;
        }
    }
    // The seven are three of the Mid rows, MidToEnd(-1), Left(10) and both Right rows that ask for
    // ten or more; the extra one is s itself.
    EXPECT_EQ(Inspect::RefCount(s), 1 + 7); // the whole-string results above
}

TEST(KvStringEditing, InsertClampsTheIndex)
{
    struct Case
    {
        const wchar_t* start;
        int index;
        const wchar_t* text;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", 0, L"xy", L"xy"},     {L"ab", 99, L"xy", L"abxy"}, {L"ab", -5, L"xy", L"xyab"},
        {L"ab", 1, L"xy", L"axyb"}, {L"ab", 1, nullptr, L"ab"},  {L"ab", 1, L"", L"ab"},
    };
    for (const Case& c : cases)
    {
        KvString s(c.start);
        // Insert returns the length after the edit. For null or empty text that is the old length,
        // 2 in the last two rows.
        EXPECT_EQ(s.Insert(c.index, c.text), static_cast<int>(wcslen(c.expected)));
        EXPECT_STREQ(s.GetString(), c.expected) << c.start << " at " << c.index;
    }

    KvString ab(L"ab");
    EXPECT_EQ(ab.InsertChar(99, L'x'), 3);
    EXPECT_STREQ(ab.GetString(), L"abx");
    EXPECT_EQ(ab.InsertChar(-5, L'y'), 4);
    EXPECT_STREQ(ab.GetString(), L"yabx");

    KvString self(L"abc");
    // The source lies inside the buffer that is being changed. Making room at the front moves
    // "abc" up by two places, so "bc" must be kept or found again before it is copied in.
    self.Insert(0, self.GetString() + 1);
    EXPECT_STREQ(self.GetString(), L"bcabc");

    KvString original(L"keep");
    KvString sharer(original);
    sharer.Insert(0, L">");
    EXPECT_STREQ(original.GetString(), L"keep");
    EXPECT_STREQ(sharer.GetString(), L">keep");
}

TEST(KvStringEditing, ReplaceNeverSearchesInsertedText)
{
    struct Case
    {
        const wchar_t* start;
        const wchar_t* oldText;
        const wchar_t* newText;
        const wchar_t* expected;
        int count;
    };
    // Matches are taken from left to right, and the search goes on behind each one in the old
    // text. In "aaa" the pair "aa" matches once at 0, which leaves one a and gives "ba". A null
    // replacement deletes the match; a null or empty search text matches nothing.
    const Case cases[] = {
        {L"aaa", L"a", L"aa", L"aaaaaa", 3}, {L"aaaa", L"aa", L"a", L"aa", 2},  {L"aaa", L"aa", L"b", L"ba", 1},
        {L"abcabc", L"bc", L"", L"aa", 2},   {L"abab", L"ab", nullptr, L"", 2}, {L"x-y-z", L"-", L"--", L"x--y--z", 2},
        {L"x-y-z", L"-", L"+", L"x+y+z", 2}, {L"abc", L"", L"x", L"abc", 0},    {L"abc", nullptr, L"x", L"abc", 0},
        {L"abc", L"d", L"x", L"abc", 0},     {L"", L"a", L"x", L"", 0},
    };
    for (const Case& c : cases)
    {
        KvString s(c.start);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.start;
        EXPECT_STREQ(s.GetString(), c.expected) << c.start;
        EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.expected)));
    }
}

TEST(KvStringEditing, ReplaceInPlaceAndPastEmbeddedZeros)
{
    KvString grows(L"a-b-c"); // capacity 64: room to grow in place
    const wchar_t* chars = grows.GetString();
    // Each replacement adds two characters, so the text grows from 5 to 9 and still fits its
    // buffer; the pointer must not change.
    EXPECT_EQ(grows.Replace(L"-", L"<->"), 2);
    EXPECT_EQ(grows.GetString(), chars);
    EXPECT_STREQ(grows.GetString(), L"a<->b<->c");

    KvString shared(grows);
    EXPECT_EQ(shared.Replace(L"<->", L"."), 2);
    EXPECT_STREQ(shared.GetString(), L"a.b.c");
    EXPECT_STREQ(grows.GetString(), L"a<->b<->c");

    KvString zeros(L"xaxa");
    // There is no ReleaseBuffer here, so the stored length stays 4 and the zero becomes part of
    // the text. Replace has to run to that length: stopping at the zero would miss the second x.
    zeros.GetBuffer(0)[1] = 0; // "x\0xa"
    EXPECT_EQ(zeros.Replace(L"x", L"yy"), 2);
    ASSERT_EQ(zeros.GetLength(), 6);
    // The count of 6 is given on the right as well, because the constructor would otherwise stop
    // at the embedded zero.
    EXPECT_EQ(std::wstring(zeros.GetString(), 6), std::wstring(L"yy\0yya", 6));

    KvString self(L"abab");
    // Both arguments point into the text that gets rewritten. They must keep their old content
    // until the last match is done, or the search would go on with changed text.
    EXPECT_EQ(self.Replace(self.GetString() + 2, self.GetString() + 3), 2); // "ab" -> "b"
    EXPECT_STREQ(self.GetString(), L"bb");
}

TEST(KvStringEditing, Trimming)
{
    struct Case
    {
        const wchar_t* start;
        const char* how;
        const wchar_t* set;
        const wchar_t* expected;
    };
    // The second column names the call made in the chain below, and "end" takes no set. That call
    // removes spaces, tabs and line ends. The calls with a set leave the text alone when the set
    // is null or empty.
    const Case cases[] = {
        {L"  ab \t\r\n", "end", nullptr, L"  ab"},
        {L" \t ", "end", nullptr, L""},
        {L"ab", "end", nullptr, L"ab"},
        {L"x..;", "endChars", L".;", L"x"},
        {L"..x..", "endChars", L".", L"..x"},
        {L"..x..", "endChars", nullptr, L"..x.."},
        {L"..x..", "startChars", L".", L"x.."},
        {L"..x..", "startChars", nullptr, L"..x.."},
        {L"..x..", "startChars", L"", L"..x.."},
        {L"--x--", "chars", L"-", L"x"},
        {L"----", "chars", L"-", L""},
        {L"ab", "chars", L"-", L"ab"},
    };
    for (const Case& c : cases)
    {
        KvString s(c.start);
        std::string how = c.how;
        if (how == "end")
            s.TrimEnd();
        else if (how == "endChars")
            s.TrimEndChars(c.set);
        else if (how == "startChars")
            s.TrimStartChars(c.set);
        else
            s.TrimChars(c.set);
        EXPECT_STREQ(s.GetString(), c.expected) << c.how << " of " << c.start;
        EXPECT_EQ(s.GetLength(), static_cast<int>(wcslen(c.expected)));
    }

    KvString untouched(L"abc");
    KvString sharer(untouched);
    sharer.TrimChars(L"x");
    EXPECT_EQ(sharer.GetString(), untouched.GetString()); // nothing to trim keeps the sharing

    KvString self(L"-x-");
    // The set is the string's own text, so it must stay intact until both ends are trimmed. It
    // contains x and the dash, so nothing is left.
    self.TrimChars(self.GetString());
    EXPECT_STREQ(self.GetString(), L"");
}

TEST(KvStringSearch, FindReverseFindOneOfAndCompareNoCase)
{
    KvString s(L"path\\to/file.txt");
    EXPECT_EQ(s.Find(L"to"), 5);
    EXPECT_EQ(s.Find(L"path"), 0);
    EXPECT_EQ(s.Find(L"nope"), -1);
    // An empty search text is found at 0, but a null one is not found. ReverseFindOneOf below
    // makes no such difference and gives -1 for both.
    EXPECT_EQ(s.Find(L""), 0);
    EXPECT_EQ(s.Find(nullptr), -1);

    // The last match counts: the backslash is at 4 and the slash at 7.
    EXPECT_EQ(s.ReverseFindOneOf(L"\\/"), 7);
    EXPECT_EQ(s.ReverseFindOneOf(L"p"), 0);
    EXPECT_EQ(s.ReverseFindOneOf(L"t"), 15);
    EXPECT_EQ(s.ReverseFindOneOf(L"#"), -1);
    EXPECT_EQ(s.ReverseFindOneOf(L""), -1);
    EXPECT_EQ(s.ReverseFindOneOf(nullptr), -1);
    EXPECT_EQ(KvString().ReverseFindOneOf(L"a"), -1);

    EXPECT_EQ(s.CompareNoCase(L"PATH\\TO/FILE.TXT"), 0);
    EXPECT_LT(KvString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(KvString(L"abd").CompareNoCase(L"ABC"), 0);
    // Null compares like an empty text: "a" is greater than it and an empty string is equal.
    EXPECT_GT(KvString(L"a").CompareNoCase(nullptr), 0);
    EXPECT_EQ(KvString().CompareNoCase(nullptr), 0);
}

TEST(KvStringSearch, CaseChangeMatchesTheRunTimeForAscii)
{
    // Starts at 1, as a 0 would make an empty string with no character to convert.
    for (wchar_t c = 1; c < 128; ++c)
    {
        wchar_t text[] = {c, 0};
        KvString upper(text);
        KvString lower(text);
        upper.MakeUpper();
        lower.MakeLower();
        EXPECT_EQ(upper.GetString()[0], static_cast<wchar_t>(towupper(c))) << static_cast<int>(c);
        EXPECT_EQ(lower.GetString()[0], static_cast<wchar_t>(towlower(c))) << static_cast<int>(c);
    }
    // Only the plain letter a changes; the accented small letter keeps its case.
    KvString accented(L"\u00e9a\u00c9A");
    accented.MakeUpper();
    EXPECT_STREQ(accented.GetString(), L"\u00e9A\u00c9A");
}

TEST(KvStringFormat, FormatsWithTheRunTimeConventions)
{
    KvString s;
    // In this wide format %s reads wide text, while %S and %hs read narrow text, as in Microsoft's
    // run-time library. %I64d prints 1 shifted left by 40, which is 1099511627776.
    s.Format(L"%d|%5s|%-3c|%x|%I64d|%.2f|%%|%S|%hs|%ls", -12, L"ab", L'z', 255, 1LL << 40, 3.14159, "narrow", "hs",
             L"ls");
    EXPECT_STREQ(s.GetString(), L"-12|   ab|z  |ff|1099511627776|3.14|%|narrow|hs|ls");

    // A null text argument is printed as a word of six characters, the same number the estimate
    // allows for it further down.
    s.Format(L"[%s]", static_cast<const wchar_t*>(nullptr));
    EXPECT_STREQ(s.GetString(), L"[(null)]");

    s.Format(L"");
    EXPECT_TRUE(s.IsEmpty());
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(KvStringFormat, OutputBeyondTheEstimateGrowsTheBuffer)
{
    // %E is outside the estimate's conversions: the estimate stops there
    // instead of reading the double as the text pointer of the %s after it.
    KvString s;
    KvString tail = Repeat(L't', 700);
    s.Format(L"%.400E %s", 1.5, tail.GetString());
    // One digit, the point, 400 decimals, five places for the exponent with its letter and sign,
    // the space and the 700 characters of the tail.
    ASSERT_EQ(s.GetLength(), 1 + 1 + 400 + 5 + 1 + 700);
    EXPECT_EQ(std::wstring(s.GetString(), 3), L"1.5");
    EXPECT_EQ(s.Right(700).Find(L"t"), 0);
    EXPECT_STREQ(s.Right(6).GetString(), L"tttttt");
}

TEST(KvStringFormat, ArgumentsMayComeFromTheStringItself)
{
    KvString s(L"abc");
    // Both arguments point into the buffer of s, so the result must be built before that buffer is
    // overwritten or released. In the second half the same holds for the format text.
    s.Format(L"%s+%s", s.GetString(), s.GetString());
    EXPECT_STREQ(s.GetString(), L"abc+abc");
    KvString format(L"<%d>");
    format.Format(format.GetString(), 7);
    EXPECT_STREQ(format.GetString(), L"<7>");
}

// Lets the tests pass plain arguments where the estimate takes a va_list. Nothing checks them
// against the format, so each argument must have the type its conversion reads.
int Estimate(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    int estimate = KvStringEstimateFormatLength(format, args);
    va_end(args);
    return estimate;
}

TEST(KvStringFormat, EstimateCountsTheListedConversions)
{
    // Plain text is over-estimated: the expected sum is 3, 2 and 1 for the three characters, which
    // makes 6.
    EXPECT_EQ(Estimate(L"abc"), 3 + 2 + 1);
    EXPECT_EQ(Estimate(L"%%"), 1);
    EXPECT_EQ(Estimate(L"%s", static_cast<const wchar_t*>(nullptr)), 6);
    // An empty text still counts as one character.
    EXPECT_EQ(Estimate(L"%s", L""), 1);
    // A width raises the estimate to at least that many characters, and a precision on the next
    // line cuts a longer text down.
    EXPECT_EQ(Estimate(L"%10s", L"abc"), 10);
    EXPECT_EQ(Estimate(L"%.2s", L"abcdef"), 2);
    // The star takes its width from the arguments. The 12 must be consumed first, or it would be
    // read as the text pointer.
    EXPECT_EQ(Estimate(L"%*s", 12, L"a"), 12);
    EXPECT_EQ(Estimate(L"%hs", "narrow"), 6);
    EXPECT_EQ(Estimate(L"%c", L'x'), 2);
    EXPECT_EQ(Estimate(L"%d", 5), 32);
    // The number sign adds two places to the 32 allowed for a number, enough for the 0x in front.
    EXPECT_EQ(Estimate(L"%#x", 5), 34);
    EXPECT_EQ(Estimate(L"%40.5d", 5), 45);
    // The estimate must step over a full 64-bit argument here, or the %s would read its pointer
    // from the wrong place.
    EXPECT_EQ(Estimate(L"%I64d%s", 1LL << 40, L"abcd"), 32 + 4);
    EXPECT_EQ(Estimate(L"%g", 1.0), 128);
    // The estimate allows for eight decimals, six more than the format asks for: one digit, the
    // point and eight decimals make 10.
    EXPECT_EQ(Estimate(L"%5.2f", 3.14159), 10); // "3.14159000"
    // The estimate ends at %E and has counted nothing so far. It must not go on to the %s, because
    // the double has not been stepped over.
    EXPECT_EQ(Estimate(L"%E%s", 1.0, L"never read"), 0);
    EXPECT_EQ(Estimate(L"%"), 0);
    EXPECT_EQ(Estimate(nullptr), 0);
}

TEST(KvStringBlockPool, HandsOutBlocksLowestAddressFirstAndGrowsByChunks)
{
    constexpr std::size_t kBlockSize = KvStringPools::BlockSize(64);
    KvStringBlockPool pool(kBlockSize);
    // A new pool takes no memory before the first request.
    EXPECT_EQ(pool.GetChunkCount(), 0);

    std::vector<char*> blocks;
    for (int i = 0; i < KvStringBlockPool::kBlocksPerChunk; ++i)
        blocks.push_back(static_cast<char*>(pool.Alloc()));
    EXPECT_EQ(pool.GetChunkCount(), 1);
    // Holds only for a fresh chunk: the blocks come in rising order, exactly one block size apart.
    for (std::size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], blocks[0] + i * kBlockSize);

    pool.Free(blocks[5]);
    EXPECT_EQ(pool.Alloc(), blocks[5]); // freed blocks go back to the head
    // The block freed above has been taken again, so the first chunk is used up and this request
    // needs a second one.
    void* next = pool.Alloc();
    EXPECT_EQ(pool.GetChunkCount(), 2);
    pool.Free(next);

    // Close drops all chunks, even though the blocks in the vector were never given back. Their
    // addresses must not be read after this.
    pool.Close();
    EXPECT_EQ(pool.GetChunkCount(), 0);
    pool.Free(blocks[0]); // ignored after close
    // A closed pool still serves requests, but the block belongs to no chunk. As Free ignores
    // blocks by now, the test returns it with operator delete.
    void* late = pool.Alloc();
    ASSERT_NE(late, nullptr);
    ::operator delete(late);
}

TEST(KvStringThreads, SharedBuffersLiveAndDieOnManyThreads)
{
    KvString shortText(L"shared short text");
    // At 2000 characters this text is beyond the largest pool capacity, so the threads work on
    // pooled and on separately sized buffers.
    KvString longText = Repeat(L'L', 2000);
    constexpr int kThreadCount = 8;
    constexpr int kRounds = 20000;
    // The threads only count mismatches here; the result is checked after they have all been
    // joined.
    std::atomic<int> failures{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t)
    {
        // The loop counter is captured by value because it changes while the threads run. The rest
        // is captured by reference, which holds because the threads are joined before these
        // variables go away.
        threads.emplace_back([&, t] {
            KvString mine;
            for (int i = 0; i < kRounds; ++i)
            {
                KvString a(shortText);
                KvString b;
                b = longText;
                KvString c(a);
                c += L'!'; // copy-before-write on a shared buffer
                // This string outlives the round, so each pass drops the long buffer kept from the
                // round before and then swaps the short one for the long one again.
                mine = a;
                mine = b;
                KvString own;
                own.Format(L"thread %d round %d", t, i); // pool blocks taken and freed concurrently
                if (c.GetLength() != shortText.GetLength() + 1 || b.GetLength() != 2000 || own.Find(L"thread") != 0)
                    ++failures;
            }
        });
    }
    // The counts below may be read only when no thread can still hold a reference.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    // Each round takes and drops several references on both buffers. One lost update among the
    // 160000 rounds would leave a count other than 1, or free a buffer still in use.
    EXPECT_EQ(Inspect::RefCount(shortText), 1);
    EXPECT_EQ(Inspect::RefCount(longText), 1);
    EXPECT_STREQ(shortText.GetString(), L"shared short text");
    EXPECT_EQ(longText.GetLength(), 2000);
}
} // namespace
