/*
 * Checks the JSON reader by running tables of texts through it and comparing the result, the error
 * and its place. Texts expected to be valid mostly go through the shared helper Parsed, and
 * Written turns a value back into text; failing texts call JsonValue::Parse directly so the error
 * record can be inspected. The flags passed along decide which departures from strict JSON are
 * accepted. Later tests push on depth, length, truncation and random damage, and the last two
 * touch state outside the reader: the process locale, which has to be restored, and the trace log
 * on disk.
 */
#include "foundation/json/JsonScalar.h"
#include "foundation/json/JsonValue.h"
#include "platform/Handles.h"
#include "tests/foundation/json/JsonTestText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>

namespace
{
// Line and column count from 1 and position from 0, so on the first line the column is the
// position plus 1.
struct ErrorCase
{
    const wchar_t* text;
    unsigned flags;
    const wchar_t* message;
    int line;
    int column;
    int position;
};

TEST(JsonReader, ReportsEachErrorWithItsPlace)
{
    // In the text with 'b' on its third line, the quote is character 9, and the column starts
    // again at 1 after the line break. A bad bare value is reported at the character that ends it:
    // in {"a":0x1F} that is the closing brace at position 9. The flags do not stand in for each
    // other: kHex still refuses 007, and kZeros still refuses 0x1F.
    const ErrorCase cases[] = {
        {L"", 0, L"Empty string.", 1, 1, 0},
        {L"{a:1}", 0, L"Invalid unquoted object name.", 1, 2, 1},
        {L"{\"a\":\t1}", 0, L"Invalid whitespace character.", 1, 6, 5},
        {L"{\"a\":1}\n", 0, L"Invalid whitespace character.", 1, 8, 7},
        {L"{\"a\":\x01}", kWhite, L"Invalid control character.", 1, 6, 5},
        {L"[1,2,]", 0, L"Invalid end of array, expected another value after separator.", 1, 6, 5},
        {L"[\"1\",\"2\",]", 0, L"Invalid end of array, expected another value after separator.", 1, 10, 9},
        {L"{\"a\":1}x", 0, L"Invalid character after a matching close.", 1, 8, 7},
        {L"{\"a\":1} /**/", 0, L"Invalid character after a matching close.", 1, 9, 8},
        {L"{\"a\":1", 0, L"Invalid format, matching closing character not found.", 1, 7, 6},
        {L"/* open", 0, L"Invalid format, matching closing character not found.", 1, 8, 7},
        {L"{\n\"a\":1,\n'b':2}", kWhite, L"Invalid single quote.", 3, 1, 9},
        {L"{\n\"a\":1,\n  x:2}", kWhite, L"Invalid unquoted object name.", 3, 3, 11},
        {L"42", 0, L"Invalid first character, expected array, object or comment.", 1, 1, 0},
        {L"  \"text\"", 0, L"Invalid first character, expected array, object or comment.", 1, 3, 2},
        {L"/x{}", 0, L"Invalid comment block.", 1, 2, 1},
        {L"{,}", 0, L"Invalid separator at start of object.", 1, 2, 1},
        {L"{\"a\":1,,}", 0, L"Invalid extra separator, expected object name.", 1, 8, 7},
        {L"{\"a\":1,}", 0, L"Invalid end of object, expected another object name after separator.", 1, 8, 7},
        {L"{\"a\" 1}", 0, L"Invalid end of object name, expected colon not found.", 1, 6, 5},
        {L"{\"a\":0x1F}", 0, L"Invalid string format.", 1, 10, 9},
        {L"{\"a\":007}", kHex, L"Invalid string format.", 1, 9, 8},
        {L"{\"a\":0x1F}", kZeros, L"Invalid string format.", 1, 10, 9},
        {L"{\"a\":\"\\q\"}", 0, L"Invalid string format.", 1, 9, 8},
        {L"[\"\\u12z4\"]", 0, L"Invalid string format.", 1, 9, 8},
        {L"{\"a\":1 2}", 0, L"Invalid end of string.", 1, 9, 8},
        {L"{\"a\":'x'}", 0, L"Invalid end of string.", 1, 9, 8},
        {L"[,1]", 0, L"Invalid separator at start of array.", 1, 2, 1},
        {L"[1,,2]", 0, L"Invalid extra separator, expected value.", 1, 4, 3},
        {L"[tru]", 0, L"Invalid end of string.", 1, 5, 4},
    };
    for (const ErrorCase& c : cases)
    {
        // Names the failing row in the output, since every row runs through the same checks.
        SCOPED_TRACE(testing::Message() << "text: " << c.text << " flags: " << c.flags);
        JsonValue value;
        JsonParseError error;
        EXPECT_FALSE(value.Parse(c.text, c.flags, &error));
        EXPECT_EQ(Text(error.message), c.message);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_EQ(error.position, c.position);
    }
}

// The code decides which of the two numbers is compared: real for VT_R4 and VT_R8, integer for the
// others.
struct ScalarCase
{
    const wchar_t* value; // the text of member a
    unsigned flags;
    VARTYPE code;
    long long integer; // for integer codes
    double real;       // for real codes
};

TEST(JsonReader, NumbersGetTheCodeOfTheirRange)
{
    // An integer takes the smallest signed code that holds it: 127 is VT_I1, 300 is VT_I2, 70000
    // is VT_I4 and 5000000000 is VT_I8. Below the 64-bit range it stops at INT64_MIN. Among the
    // reals, VT_R4 goes to positive values within the normal float range; 1.0e39, 1.0e-39, zero
    // and the negative case get VT_R8.
    const ScalarCase cases[] = {
        {L"1", 0, VT_I1, 1, 0},
        {L"127", 0, VT_I1, 127, 0},
        {L"-128", 0, VT_I1, -128, 0},
        {L"300", 0, VT_I2, 300, 0},
        {L"-129", 0, VT_I2, -129, 0},
        {L"70000", 0, VT_I4, 70000, 0},
        {L"-2147483648", 0, VT_I4, INT32_MIN, 0},
        {L"5000000000", 0, VT_I8, 5000000000LL, 0},
        {L"-9223372036854775808", 0, VT_I8, INT64_MIN, 0},
        {L"-99999999999999999999", 0, VT_I8, INT64_MIN, 0},
        {L"+5", 0, VT_I1, 5, 0},
        {L"0", 0, VT_I1, 0, 0},
        {L"0x1F", kHex, VT_I1, 31, 0},
        {L"0XfF", kHex, VT_I2, 255, 0},
        {L"007", kZeros, VT_I1, 7, 0},
        {L"010", kZeros, VT_I1, 10, 0},
        {L" 42 ", 0, VT_I1, 42, 0},
        {L"0.5", 0, VT_R4, 0, 0.5},
        {L"-0.5", 0, VT_R8, 0, -0.5},
        {L"0.0", 0, VT_R8, 0, 0.0},
        {L"1.5e3", 0, VT_R4, 0, 1500.0},
        {L"1.0e39", 0, VT_R8, 0, 1.0e39},
        {L"1.0e-39", 0, VT_R8, 0, 1.0e-39},
        // The 32-bit code keeps every digit that was read.
        {L"33.333333", 0, VT_R4, 0, 33.333333},
        {L"123456789.125", 0, VT_R4, 0, 123456789.125},
        {L"0.1", 0, VT_R4, 0, 0.1},
    };
    for (const ScalarCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "value: " << c.value << " flags: " << c.flags);
        const JsonValue doc = Parsed(std::wstring(L"{\"a\":") + c.value + L"}", c.flags);
        // Refers into the document, which therefore has to stay alive for the checks below.
        const JsonValue& a = doc.GetMember(L"a");
        EXPECT_EQ(a.GetType(), JsonType::Number);
        EXPECT_EQ(a.GetVariantType(), c.code);
        // The comparison is exact, so a real that had passed through a float would fail: 0.1 would
        // come back as about 0.1000000015.
        if (c.code == VT_R4 || c.code == VT_R8)
            EXPECT_EQ(a.AsDouble(), c.real);
        else
            EXPECT_EQ(a.AsInt64(), c.integer);
    }
}

TEST(JsonReader, AnExponentWithoutAFractionReadsAsWithOne)
{
    struct Case
    {
        const wchar_t* bare;
        const wchar_t* withFraction;
    };
    // The pairs include exponents beyond the range of a double in both directions and the
    // malformed 1e and 1e5x. The test does not fix whether such a text is accepted, just that both
    // spellings are treated alike.
    const Case cases[] = {
        {L"1e308", L"1.0e308"},   {L"1E3", L"1.0E3"},     {L"-2e-5", L"-2.0e-5"}, {L"1e+2", L"1.0e+2"},
        {L"5e-400", L"5.0e-400"}, {L"1e309", L"1.0e309"}, {L"1e", L"1.0e"},       {L"1e5x", L"1.0e5x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bare << " and " << c.withFraction);
        JsonValue bare;
        JsonValue withFraction;
        const bool bareRead = bare.Parse(KvString((std::wstring(L"{\"a\":") + c.bare + L"}").c_str()), 0);
        EXPECT_EQ(bareRead,
                  withFraction.Parse(KvString((std::wstring(L"{\"a\":") + c.withFraction + L"}").c_str()), 0));
        // Both spellings were refused, so there is no number to compare.
        if (!bareRead)
            continue;
        EXPECT_EQ(bare.GetMember(L"a").GetVariantType(), withFraction.GetMember(L"a").GetVariantType());
        EXPECT_EQ(bare.GetMember(L"a").AsDouble(), withFraction.GetMember(L"a").AsDouble());
    }
    // In a hexadecimal integer the letter is a digit.
    EXPECT_EQ(Parsed(L"{\"a\":0x1E}", JsonFlags::kHexIntegers).GetMember(L"a").AsInt64(), 30);
    JsonValue refused;
    // Without the flag the E must not turn the text into an accepted exponent.
    EXPECT_FALSE(refused.Parse(KvString(L"{\"a\":0x1E}"), 0));
}

TEST(JsonReader, UnsignedSixtyFourBitNumbersReadBackUnchanged)
{
    // The first number is 2^63, one more than INT64_MAX and so the smallest that needs the
    // unsigned code. The last is larger than UINT64_MAX.
    const JsonValue doc = Parsed(L"[9223372036854775808,18446744073709551615,0xFFFFFFFFFFFFFFFF,"
                                 L"99999999999999999999]",
                                 kHex);
    // Stops before the indexed reads if an entry is missing.
    ASSERT_EQ(doc.Size(), 4u);
    EXPECT_EQ(doc.GetAt(0).GetVariantType(), VT_UI8);
    EXPECT_EQ(doc.GetAt(0).AsUInt64(), 9223372036854775808ULL);
    EXPECT_EQ(doc.GetAt(1).AsUInt64(), UINT64_MAX);
    EXPECT_EQ(doc.GetAt(2).AsUInt64(), UINT64_MAX);
    // Beyond every 64-bit range the conversion saturates.
    EXPECT_EQ(doc.GetAt(3).GetVariantType(), VT_UI8);
    EXPECT_EQ(doc.GetAt(3).AsUInt64(), UINT64_MAX);
}

TEST(JsonReader, StringsKeepTheirTextAndUnicodeEscapes)
{
    const JsonValue doc = Parsed(L"{\"u\":\"x\\u00e9y\",\"n\":\"a\\nb\",\"s\":\"a\\/b\",\"q\":\"say \\\"hi\\\"\","
                                 L"\"c\":\"a,b}c]\",\"t\":\"a \",\"e\":\"\",\"b\":true,\"f\":false,\"z\":null,"
                                 L"'single':'x y'}",
                                 kSingle);
    EXPECT_EQ(Text(doc.GetMember(L"u").AsString()), L"x\\u00e9y");
    EXPECT_EQ(Text(doc.GetMember(L"n").AsString()), L"a\nb");
    EXPECT_EQ(Text(doc.GetMember(L"s").AsString()), L"a\\/b");
    EXPECT_EQ(Text(doc.GetMember(L"q").AsString()), L"say \"hi\"");
    // Separators and closing brackets inside quotes are plain text and end neither the value nor
    // the object.
    EXPECT_EQ(Text(doc.GetMember(L"c").AsString()), L"a,b}c]");
    EXPECT_EQ(Text(doc.GetMember(L"t").AsString()), L"a ");
    // An empty string is still a String, distinct from the Null that the member z gives.
    EXPECT_EQ(doc.GetMember(L"e").GetType(), JsonType::String);
    EXPECT_EQ(doc.GetMember(L"b").GetVariantType(), VT_BOOL);
    EXPECT_TRUE(doc.GetMember(L"b").AsBool());
    EXPECT_FALSE(doc.GetMember(L"f").AsBool());
    EXPECT_EQ(doc.GetMember(L"z").GetType(), JsonType::Null);
    EXPECT_EQ(Text(doc.GetMember(L"single").AsString()), L"x y");
}

TEST(JsonReader, NamesMayBeBareOrSingleQuotedWithTheirFlags)
{
    // Blanks and comments may stand between a bare name and its colon without becoming part of the
    // name. The line comment after e ends at the line break, so the colon behind it counts again.
    const JsonValue doc = Parsed(L"{a:1, 'b c':\"x\", d /* why */ : 2, e// line\n:3}", kUnquoted | kSingle | kWhite);
    EXPECT_EQ(doc.GetMember(L"a").AsInt(), 1);
    EXPECT_EQ(doc.GetMember(L"a").GetVariantType(), VT_I1);
    EXPECT_EQ(Text(doc.GetMember(L"b c").AsString()), L"x");
    EXPECT_EQ(doc.GetMember(L"d").AsInt(), 2);
    EXPECT_EQ(doc.GetMember(L"e").AsInt(), 3);
    EXPECT_EQ(doc.Size(), 4u);
}

TEST(JsonReader, CommentsStandBeforeTheRootAndBetweenEntries)
{
    const JsonValue doc = Parsed(L"/* lead */ {\"a\":\"x\" // tail\n, \"b\" /* n */ : /* v */ 2,"
                                 L" \"c\":[/* e */ 1, 2 ]}",
                                 kWhite);
    EXPECT_EQ(Text(doc.GetMember(L"a").AsString()), L"x");
    EXPECT_EQ(doc.GetMember(L"b").AsInt(), 2);
    // The comment inside the array is not counted as an entry.
    EXPECT_EQ(doc.GetMember(L"c").Size(), 2u);
    // "/*/" does not close the comment it opens.
    EXPECT_EQ(Parsed(L"/*/ still a comment */[1]").Size(), 1u);
}

TEST(JsonReader, QuotedEntriesNeedNoSeparator)
{
    // The closing quote of "x" already ends the entry, so the next quote can open a name, or in
    // the array below another value.
    const JsonValue doc = Parsed(L"{\"a\":\"x\"\"b\":1}");
    EXPECT_EQ(Text(doc.GetMember(L"a").AsString()), L"x");
    EXPECT_EQ(doc.GetMember(L"b").AsInt(), 1);
    const JsonValue list = Parsed(L"[\"x\"\"y\"]");
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(Text(list.GetAt(1).AsString()), L"y");
}

TEST(JsonReader, ContainersNestAndKeepTheOrderOfTheirMembers)
{
    // The outer z appears twice, first as an array and then as an empty object; the nested array
    // is read again on its own below.
    const JsonValue doc = Parsed(L"{\"z\":[[], {}, [1, {\"k\":[true]}]], \"y\":{\"b\":1, \"a\":2}, \"z\":{}}");
    EXPECT_EQ(doc.Size(), 2u);
    // A repeated name keeps its first place and takes the later value.
    EXPECT_EQ(doc.GetMember(L"z").GetType(), JsonType::Object);
    // Members are written in the order of their first appearance, not sorted: z stays ahead of y,
    // and b ahead of a.
    EXPECT_EQ(Written(doc), L"{\"z\":{},\"y\":{\"b\":1,\"a\":2}}");
    const JsonValue nested = Parsed(L"[[], {}, [1, {\"k\":[true]}]]");
    // The path goes to the third entry, then its second entry, the object with k, and then the
    // first value of that array.
    EXPECT_TRUE(nested.GetAt(2).GetAt(1).GetMember(L"k").GetAt(0).AsBool());
}

TEST(JsonReader, TextWithoutARootLeavesNull)
{
    for (const wchar_t* text : {L"   ", L"/* only a comment */"})
    {
        // The value starts with a text, so the Null expected below must come from the read. Blank
        // or comment-only text counts as success, unlike the empty string in the error table.
        JsonValue value(L"old");
        EXPECT_TRUE(value.Parse(text));
        EXPECT_EQ(value.GetType(), JsonType::Null);
    }
}

TEST(JsonReader, AFailedReadKeepsWhatWasBuiltButAnUnclosedOneIsCleared)
{
    JsonValue value;
    EXPECT_FALSE(value.Parse(L"{\"a\":1,\"b\":tru}"));
    EXPECT_EQ(value.GetMember(L"a").AsInt(), 1);
    // The refused value is itself stored, as the text tru, next to the member read before it.
    EXPECT_EQ(Text(value.GetMember(L"b").AsString()), L"tru");

    // Reads into the same value again: with the closing brace missing, neither the old members nor
    // the new one remain.
    EXPECT_FALSE(value.Parse(L"{\"a\":1"));
    EXPECT_EQ(value.GetType(), JsonType::Null);
}

TEST(JsonReader, WithoutAnErrorRecordTheResultIsTheSame)
{
    JsonValue value;
    // No error record is passed here, so the reader has to fail without a place to report to.
    EXPECT_FALSE(value.Parse(L"[1,]"));
    EXPECT_TRUE(value.Parse(L"[1]"));
}

struct UnescapeCase
{
    const wchar_t* text;
    int result;
    const wchar_t* unescaped; // the text afterwards
};

TEST(JsonReader, UnescapeReplacesKnownEscapesAndKeepsUnicodeOnes)
{
    const UnescapeCase cases[] = {
        {L"a\\\"b", kJsonTextComplete, L"a\"b"},
        {L"\\\\", kJsonTextComplete, L"\\"},
        {L"\\b\\f\\n\\r\\t", kJsonTextComplete, L"\b\f\n\r\t"},
        {L"\\/", kJsonTextComplete, L"\\/"},
        {L"\\u00e9\\uABCD", kJsonTextComplete, L"\\u00e9\\uABCD"},
        {L"abc\\", kJsonTextIncomplete, L"abc\\"},
        {L"\\u12", kJsonTextIncomplete, L"\\u12"},
        {L"\\u1z", kJsonTextIncomplete, L"\\u1z"},
        {L"\\u12z4", kJsonTextMalformed, L"\\u12z4"},
        {L"\\q", kJsonTextMalformed, L"\\q"},
        {L"\\q\\", kJsonTextMalformed, L"\\q\\"},
    };
    for (const UnescapeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text: " << c.text);
        // JsonUnescape changes its argument in place, so each case works on a copy. In the
        // incomplete and malformed rows the text must come out unchanged.
        std::wstring text = c.text;
        EXPECT_EQ(JsonUnescape(text), c.result);
        EXPECT_EQ(text, c.unescaped);
    }
}

// Hostile and truncated documents: an error result, never a crash or a stack overflow.

TEST(JsonReaderLimits, NestingIsCappedAtTheMaximumDepth)
{
    // Exactly the maximum depth is still accepted. The outermost array has one entry, the array
    // nested in it.
    const std::wstring atLimit = std::wstring(kJsonMaxNestingDepth, L'[') + std::wstring(kJsonMaxNestingDepth, L']');
    EXPECT_EQ(Parsed(atLimit).Size(), 1u);

    // None of these brackets is closed, yet the depth error must come first, before the reader
    // gets to the end and finds the closings missing.
    const std::wstring tooDeep = std::wstring(100000, L'[');
    JsonValue value;
    JsonParseError error;
    EXPECT_FALSE(value.Parse(tooDeep.c_str(), 0, &error));
    EXPECT_EQ(Text(error.message), L"Invalid format, nesting too deep.");
    // The allowed brackets occupy positions 0 to the maximum minus 1, so the first one too many
    // stands at the maximum itself.
    EXPECT_EQ(error.position, kJsonMaxNestingDepth);

    std::wstring objects;
    // Objects count towards the same limit as arrays.
    for (int i = 0; i < 5000; ++i)
        objects += L"{\"a\":";
    EXPECT_FALSE(value.Parse(objects.c_str(), 0, &error));
    EXPECT_EQ(Text(error.message), L"Invalid format, nesting too deep.");
}

TEST(JsonReaderLimits, EveryTruncationOfADocumentFailsCleanly)
{
    const std::wstring document = L"{\"name\":\"a \\\"q\\\" \\u00e9\",\"list\":[1,-2.5,0x1F,true,null,"
                                  L"{\"k\":'v'}],/*c*/\"n\":{a:[]}}";
    const unsigned flags = kUnquoted | kHex | kSingle;
    Parsed(document, flags);
    // Starts at 1 because the empty text has its own message, and stops one short of the complete
    // document, which is valid.
    for (size_t length = 1; length < document.size(); ++length)
    {
        const std::wstring cut = document.substr(0, length);
        SCOPED_TRACE(testing::Message() << "text: " << cut);
        JsonValue value;
        JsonParseError error;
        EXPECT_FALSE(value.Parse(cut.c_str(), flags, &error));
        EXPECT_EQ(Text(error.message), L"Invalid format, matching closing character not found.");
        // The error lies just past the last character, wherever the cut falls: inside a name, an
        // escape, a number or a comment.
        EXPECT_EQ(error.position, static_cast<int>(length));
        EXPECT_EQ(value.GetType(), JsonType::Null);
    }
}

TEST(JsonReaderLimits, ManyEscapedQuotesReadInOnePass)
{
    // Each escaped quote takes two characters in the text and one in the result, so the length
    // read back equals this count. Starting the scan again at every quote would make the work grow
    // with the square of it.
    constexpr size_t kQuotes = 200000;
    std::wstring text = L"[\"";
    for (size_t i = 0; i < kQuotes; ++i)
        text += L"\\\"";
    text += L"\"]";
    const JsonValue doc = Parsed(text);
    EXPECT_EQ(doc.GetAt(0).AsString().GetLength(), static_cast<int>(kQuotes));
}

// Random documents from JSON's own pieces, half of them damaged at random:
// whatever the text is, the reader answers, and what it accepts the writer
// puts out so that it reads back the same.
class RandomDocument
{
  public:
    explicit RandomDocument(unsigned seed) : m_random(seed) {}

    // Builds a well-formed container and, in about half the cases, applies one to three random
    // edits to it.
    std::wstring Make()
    {
        std::wstring text = Pick({L"", L" ", L"/*c*/"}) + Container(0);
        if (m_random() % 2)
        {
            const int damages = 1 + m_random() % 3;
            // Erasing can use up the text: the shortest container has two characters and there may
            // be three edits. An empty text would make the remainder below divide by zero.
            for (int i = 0; i < damages && !text.empty(); ++i)
            {
                const size_t at = m_random() % text.size();
                const std::wstring piece(1, kPieces[m_random() % kPieces.size()]);
                // Erases, inserts or replaces one character, with about equal chance.
                switch (m_random() % 3)
                {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, piece);
                    break;
                default:
                    text.replace(at, 1, piece);
                    break;
                }
            }
        }
        return text;
    }

  private:
    static constexpr std::wstring_view kPieces = L"{}[]\"':,/*\\ \t\nax0.-u";

    std::wstring Pick(std::initializer_list<const wchar_t*> choices)
    {
        // The list must not be empty, because its size is the divisor.
        return *(choices.begin() + m_random() % choices.size());
    }

    // The empty gap is listed twice, which gives it two chances in seven. The line comment brings
    // its own line break; otherwise it would swallow the text after it.
    std::wstring Gap() { return Pick({L"", L"", L" ", L"\n", L"\t", L"/*x*/", L"//y\n"}); }

    // Some of these forms are valid under certain flags and not under others, such as 0x1F, 007
    // and 's', so even undamaged documents can be refused.
    std::wstring Scalar()
    {
        return Pick({L"0",          L"-1",          L"300",       L"0x1F",       L"007",     L"1.5",   L"-0.25",
                     L"5000000000", L"1.",          L"true",      L"false",      L"null",    L"\"a\"", L"\"x\\\"y\"",
                     L"'s'",        L"\"\\u00e9\"", L"\"a,b]}\"", L"\"\\n\\b\"", L"\"\\/\"", L"\"\""});
    }

    // One value in three is a container while the depth is below 4. From depth 4 on just scalars
    // follow, which ends the recursion after five levels, 0 to 4.
    std::wstring Value(int depth) { return depth < 4 && m_random() % 3 == 0 ? Container(depth + 1) : Scalar(); }

    std::wstring Container(int depth)
    {
        const bool object = m_random() % 2;
        std::wstring text = object ? L"{" : L"[";
        // Zero to three entries, so empty containers occur too.
        const int entries = m_random() % 4;
        for (int i = 0; i < entries; ++i)
        {
            if (i > 0)
                text += L",";
            text += Gap();
            if (object)
                text += Pick({L"\"a\"", L"b", L"'c d'", L"\"\"", L"\"e:f\"", L"g/h"}) + Gap() + L":" + Gap();
            text += Value(depth) + Gap();
        }
        return text + (object ? L"}" : L"]");
    }

    // All choices draw from this one generator, so adding or moving a draw changes every document
    // after it.
    std::mt19937 m_random;
};

TEST(JsonReaderLimits, RandomTextGivesAnAnswerAndAcceptedTextRoundTrips)
{
    // The rounds take these sets in turn, 1000 rounds for each of the five.
    const unsigned flagSets[] = {0, kWhite, kUnquoted | kSingle | kWhite, kHex | kZeros | kWhite,
                                 kUnquoted | kHex | kZeros | kWhite | kSingle};
    // The fixed seed repeats the same documents from run to run, so a failure can be reproduced.
    RandomDocument documents(20240305);
    int accepted = 0;
    int refused = 0;
    for (int round = 0; round < 5000; ++round)
    {
        const std::wstring text = documents.Make();
        const unsigned flags = flagSets[round % 5];
        SCOPED_TRACE(testing::Message() << "text: " << text << " flags: " << flags);

        JsonValue value;
        JsonParseError error;
        if (!value.Parse(text.c_str(), flags, &error))
        {
            ++refused;
            ASSERT_FALSE(error.message.IsEmpty());
            ASSERT_GE(error.line, 1);
            ASSERT_GE(error.column, 1);
            // The position may equal the length, which is where a missing close is reported.
            ASSERT_LE(error.position, static_cast<int>(text.size()));
            continue;
        }
        if (value.GetType() == JsonType::Null)
            continue; // white space or comments only: no document to write
        ++accepted;
        // Writes and reads with the flags of the original. The two written forms are compared with
        // each other, because the source may hold comments and gaps.
        const std::wstring written = Written(value, flags);
        JsonValue again;
        ASSERT_TRUE(again.Parse(written.c_str(), flags, &error)) << "written: " << written;
        ASSERT_EQ(Written(again, flags), written);
    }
    // Guards against a test that passes without testing much: both outcomes must occur often
    // enough.
    EXPECT_GT(accepted, 500);
    EXPECT_GT(refused, 500);
}

// Another thread, or the host, may have set a locale whose decimal point is
// a comma; reading and writing reals must not follow it.
TEST(JsonReaderLocale, RealsIgnoreTheProcessLocale)
{
    // Called with null, setlocale just reports the current locale. The name is copied because
    // later calls may overwrite the returned buffer.
    const std::string before = setlocale(LC_ALL, nullptr);
    if (!setlocale(LC_ALL, "German_Germany.1252"))
        GTEST_SKIP() << "no German locale";
    // Formats a number with the C runtime to prove that the comma is in force; without it the
    // checks below would pass for the wrong reason.
    wchar_t probe[16];
    _snwprintf(probe, 16, L"%.1f", 1.5);
    const std::string german = setlocale(LC_ALL, nullptr);

    const JsonValue doc = Parsed(L"[0.5]");
    const std::wstring written = Written(JsonValue(1.5));
    const std::string after = setlocale(LC_ALL, nullptr);
    // The locale belongs to the whole process, so it is put back before the results are checked
    // and later tests see the old one.
    setlocale(LC_ALL, before.c_str());

    EXPECT_EQ(std::wstring(probe), L"1,5") << "the locale did not take effect";
    EXPECT_EQ(doc.GetAt(0).AsDouble(), 0.5);
    EXPECT_EQ(written, L"1.500000");
    EXPECT_EQ(after, german) << "writing a real switched the process locale";
}

TEST(JsonReaderTrace, AFailedReadWritesATraceLine)
{
    wchar_t folder[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, folder, MAX_PATH);
    // Cuts the program's path at its last backslash to get the folder in which install.cfg is
    // looked for.
    const std::wstring programFolder = std::wstring(folder).substr(0, std::wstring(folder).find_last_of(L'\\'));
    if (GetFileAttributesW((programFolder + L"\\install.cfg").c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "install.cfg moves the trace log";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the folder name follows directly.
    const std::wstring log = std::wstring(temp) + L"ExceptionHandlerDll\\trace.log";

    // A place no other test fails at, so the line is this test's.
    const std::wstring text = L"[1,\n2,\n3,\n4,\n5,\n6,\n     7, 8,,]";
    JsonValue value;
    EXPECT_FALSE(value.Parse(text.c_str(), kWhite));

    // The generous sharing flags let the log be opened while another handle still has it open for
    // writing.
    const UniqueFileHandle file(CreateFileW(log.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.IsValid());
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    // Gathers the whole log before searching, since the wanted line could lie across two chunks.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    EXPECT_NE(bytes.find("JSON: Invalid extra separator, expected value. at line 7, column 11 (position 29)"),
              std::string::npos);
}
} // namespace
