/*
 * Checks the text that JsonValue::Write and JsonQuoteText produce under the various flags and
 * options. Two fixed values, Sample and Names, are compared with golden files and then sent
 * through Written, Parsed and Written again, so that writer and reader are held to the same rules.
 * The tests after that look at one rule at a time: number formats, reals that are not finite,
 * dates, indenting, undefined entries and the choice of quotes. A change to Sample or Names
 * changes the golden files as well as the round trip.
 */
#include "foundation/json/JsonWriter.h"
#include "foundation/json/JsonValue.h"
#include "tests/foundation/json/JsonTestText.h"
#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
// Builds the date through the platform's own conversion, so the tests need no hand-computed day
// numbers. The fields not set here stay zero, and a date that cannot be converted fails the
// running test.
DATE MakeDate(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

// One member of every kind, set in an order that is not the name order.
JsonValue Sample()
{
    JsonValue value;
    value.GetOrAddMember(L"name") = L"Altivo \"JSON\"\\ test";
    value.GetOrAddMember(L"count") = 300;
    value.GetOrAddMember(L"small") = static_cast<signed char>(-5);
    value.GetOrAddMember(L"byte") = static_cast<unsigned char>(200);
    value.GetOrAddMember(L"short") = static_cast<short>(-30000);
    value.GetOrAddMember(L"word") = static_cast<unsigned short>(65535);
    value.GetOrAddMember(L"dword") = 4000000000u;
    value.GetOrAddMember(L"big") = -9000000000000000000LL;
    value.GetOrAddMember(L"huge") = UINT64_MAX;
    value.GetOrAddMember(L"ratio") = 1.5;
    value.GetOrAddMember(L"single") = 0.1f;
    // Sets the VT_R4 code but passes a double, unlike "single" above, which starts as a float. The
    // round-trip test relies on the digits of this number.
    value.GetOrAddMember(L"third").SetReal(VT_R4, 33.333333);
    value.GetOrAddMember(L"negative") = -0.25;
    value.GetOrAddMember(L"when").SetDate(MakeDate(2024, 3, 5, 14, 7, 9));
    value.GetOrAddMember(L"unset"); // asked for, never set
    value.GetOrAddMember(L"yes") = true;
    value.GetOrAddMember(L"no") = false;
    value.GetOrAddMember(L"nothing") = JsonValue();
    value.GetOrAddMember(L"lines") = L"a\tb\nc\rd\be\ff/";
    value.GetOrAddMember(L"unicode") = L"Gr\u00fc\u00dfe \u4e2d";
    value.GetOrAddMember(L"empty object").MakeEmptyObject();
    value.GetOrAddMember(L"empty array").MakeEmptyArray();
    JsonValue& list = value.GetOrAddMember(L"list");
    list.Append(JsonValue(1));
    list.Append(JsonValue(L"two"));
    // Refers to the element stored in the list, so it is filled before the next Append, which may
    // move the elements.
    JsonValue& pair = list.Append(JsonValue(JsonType::Array));
    pair.Append(JsonValue(3.5));
    pair.Append(JsonValue());
    // Append returns the stored null, and GetOrAddMember turns it into an object in place.
    list.Append(JsonValue()).GetOrAddMember(L"k") = L"v";
    JsonValue& nested = value.GetOrAddMember(L"nested");
    nested.GetOrAddMember(L"b") = 1;
    nested.GetOrAddMember(L"a") = 2;
    return value;
}

std::string WrittenUtf8(const JsonValue& value, unsigned flags, const JsonWriteOptions* options = nullptr)
{
    return Utf8(Written(value, flags, options));
}

TEST(JsonWriterGolden, Compact)
{
    EXPECT_TRUE(MatchesGolden(L"json\\sample-compact.json", WrittenUtf8(Sample(), 0)));
}

TEST(JsonWriterGolden, IndentedWithTabs)
{
    EXPECT_TRUE(MatchesGolden(L"json\\sample-tabs.json", WrittenUtf8(Sample(), kTabs)));
}

TEST(JsonWriterGolden, IndentedWithFourBlanks)
{
    JsonWriteOptions options;
    // Counts the blanks for one level, so a member two levels deep starts after eight.
    options.indentWidth = 4;
    EXPECT_TRUE(MatchesGolden(L"json\\sample-spaces4.json", WrittenUtf8(Sample(), kSpaces, &options)));
}

TEST(JsonWriterGolden, MembersInNameOrder)
{
    EXPECT_TRUE(MatchesGolden(L"json\\sample-sorted.json", WrittenUtf8(Sample(), kSorted)));
}

// Names and texts that put the choice of quotes to the test: a plain word, a JSON keyword, an
// apostrophe, a blank, a colon, an empty name, double quotes and a backslash. With bare names and
// single quotes allowed, ok loses its quotes, while it's needs double ones.
JsonValue Names()
{
    JsonValue value;
    value.GetOrAddMember(L"ok") = L"a";
    value.GetOrAddMember(L"null") = L"it's";
    value.GetOrAddMember(L"it's") = L"";
    value.GetOrAddMember(L"two words") = 1;
    value.GetOrAddMember(L"a:b") = 2;
    value.GetOrAddMember(L"") = 3;
    value.GetOrAddMember(L"say") = L"say \"hi\"";
    value.GetOrAddMember(L"path") = L"C:\\dir";
    return value;
}

TEST(JsonWriterGolden, BareNamesAndSingleQuotes)
{
    EXPECT_TRUE(MatchesGolden(L"json\\names-bare-single.json", WrittenUtf8(Names(), kUnquoted | kSingle)));
}

// Written text reads back with the same flags (white-space controls aside)
// and writes again byte for byte.
TEST(JsonWriterRoundTrip, NestedValuesReadBackAsWritten)
{
    // The two sets of flags differ where the text needs a more lenient reader or no special one:
    // indented text contains line breaks and tabs, which kWhite lets the reader accept, while
    // sorted members are ordinary JSON and need no flag.
    struct
    {
        unsigned writeFlags;
        unsigned readFlags;
    } const cases[] = {
        {0, 0},          {kTabs, kWhite}, {kSpaces, kWhite}, {kSorted, 0}, {kUnquoted | kSingle, kUnquoted | kSingle},
        {kWhite, kWhite}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "write flags " << c.writeFlags);
        for (const JsonValue& original : {Sample(), Names()})
        {
            const std::wstring text = Written(original, c.writeFlags);
            const JsonValue read = Parsed(text, c.readFlags);
            // Texts are compared, not values, because the value read back cannot equal the
            // original: the member "unset" was never written.
            EXPECT_EQ(Written(read, c.writeFlags), text);
        }
    }

    const JsonValue read = Parsed(Written(Sample()));
    EXPECT_EQ(read.GetMember(L"third").GetVariantType(), VT_R4);
    // Shows that the double was kept under the VT_R4 code: narrowed to a float it would have been
    // written as 33.333332.
    EXPECT_EQ(read.GetMember(L"third").AsDouble(), 33.333333);
    EXPECT_EQ(read.GetMember(L"huge").AsUInt64(), UINT64_MAX);
    EXPECT_EQ(read.GetMember(L"big").AsInt64(), -9000000000000000000LL);
    EXPECT_EQ(Text(read.GetMember(L"name").AsString()), L"Altivo \"JSON\"\\ test");
    EXPECT_EQ(Text(read.GetMember(L"lines").AsString()), L"a\tb\nc\rd\be\ff/");
    EXPECT_EQ(Text(read.GetMember(L"unicode").AsString()), L"Gr\u00fc\u00dfe \u4e2d");
    EXPECT_EQ(read.GetMember(L"list").GetAt(2).GetAt(0).AsDouble(), 3.5);
}

struct RealCase
{
    double number;
    int precision;
    const wchar_t* format;
    const wchar_t* expected;
};

TEST(JsonWriter, RealsFollowTheNumberFormatAndPrecision)
{
    // The precision reaches the format only through a "*": "%.3f" gives three places although the
    // precision is 6. A negative precision counts as 0, so 1.5 rounds to 2; printf itself would
    // take it as not given and write six places. "%%" is no conversion and may stand beside the
    // real one, but "%f %f" asks for two numbers and falls back to the default format with
    // precision 2.
    const RealCase cases[] = {
        {1.5, 6, L"%.*f", L"1.500000"},
        {1.5, 2, L"%.*f", L"1.50"},
        {1.5, -1, L"%.*f", L"2"},
        {-0.125, 3, L"%.*f", L"-0.125"},
        {1e20, 1, L"%.*f", L"100000000000000000000.0"},
        {1.5, 6, L"%g", L"1.5"},
        {1.5, 6, L"%.3f", L"1.500"},
        {1.5, 2, L"%8.*f", L"    1.50"},
        {1.5, 6, L"x=%f%%", L"x=1.500000%"},
        // A format that is not one real conversion falls back to "%.*f".
        {1.5, 6, L"%s", L"1.500000"},
        {1.5, 6, L"%d", L"1.500000"},
        {1.5, 2, L"%f %f", L"1.50"},
        {1.5, 6, L"no conversion", L"1.500000"},
    };
    for (const RealCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " precision " << c.precision);
        JsonWriteOptions options;
        options.precision = c.precision;
        options.numberFormat = c.format;
        EXPECT_EQ(Written(JsonValue(c.number), 0, &options), c.expected);
    }
    // Without options a real gets six decimal places, whether it was set in code or parsed.
    EXPECT_EQ(Written(Parsed(L"[0.1]").GetAt(0)), L"0.100000");
    JsonValue decimal;
    decimal.SetReal(VT_DECIMAL, 2.25);
    EXPECT_EQ(Written(decimal), L"2.250000");
    // Long precisions fit: the buffer grows with them.
    JsonWriteOptions longPrecision;
    longPrecision.precision = 400;
    // 1e300 has 301 digits before the point, then come the point and 400 decimals: 702 characters.
    EXPECT_EQ(Written(JsonValue(1e300), 0, &longPrecision).size(), 301u + 1u + 400u);
}

// The run-time's forms of these ("1.#INF00", "1.#QNAN0") are no JSON: the
// whole text would not read back.
TEST(JsonWriter, RealsThatAreNotFiniteAreWrittenAsNull)
{
    JsonValue::ArrayVector reals = {JsonValue(HUGE_VAL), JsonValue(-HUGE_VAL), JsonValue(std::nan("")), JsonValue(2.0)};
    const std::wstring written = Written(JsonValue(reals));
    EXPECT_EQ(written, L"[null,null,null,2.000000]");
    // The nulls keep their places, so the array still has four elements and 2.0 stays at index 3.
    EXPECT_EQ(Parsed(written).Size(), 4u);
}

TEST(JsonWriter, DatesAreFixedTextOrTheSystemLocaleFormat)
{
    JsonValue date;
    date.SetDate(MakeDate(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(Written(date), L"\"1999-12-31 23:59:58\"");

    // The locale's format differs between machines, so the expected text comes from the same
    // platform call and is not spelled out.
    BSTR expected = nullptr;
    ASSERT_EQ(
        VarBstrFromDate(MakeDate(1999, 12, 31, 23, 59, 58), LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE, &expected),
        S_OK);
    // Copies the characters before the BSTR is freed on the next line.
    const std::wstring localeText = expected;
    SysFreeString(expected);
    EXPECT_EQ(Written(date, JsonFlags::kLocaleDates), L"\"" + localeText + L"\"");

    // A date the platform cannot convert is written as null.
    date.SetDate(1e10);
    EXPECT_EQ(Written(date), L"null");
}

TEST(JsonWriter, IndentingNeedsTwoEntries)
{
    JsonValue value;
    value.GetOrAddMember(L"b") = 1;
    value.GetOrAddMember(L"a") = 2;
    JsonWriteOptions options;
    options.indentWidth = 4;
    EXPECT_EQ(Written(value, kSpaces, &options), L"{\n    \"b\": 1,\n    \"a\": 2\n}");
    // The text starts one level in: members get two tabs and the closing brace one. The opening
    // brace gets none, since it follows whatever the caller has already written. With tabs the
    // width of 4 plays no part.
    options.indentLevel = 1;
    EXPECT_EQ(Written(value, kTabs, &options), L"{\n\t\t\"b\": 1,\n\t\t\"a\": 2\n\t}");

    JsonValue one;
    one.GetOrAddMember(L"a") = 1;
    // A single entry stays on one line in spite of the indent flag, and so does an array whose one
    // element is itself an array.
    EXPECT_EQ(Written(one, kSpaces, &options), L"{\"a\":1}");
    EXPECT_EQ(Written(Parsed(L"[[1]]"), kTabs), L"[[1]]");
}

TEST(JsonWriter, UndefinedEntriesAreLeftOutOrHeldAsNull)
{
    JsonValue value;
    value.GetOrAddMember(L"never set");
    EXPECT_EQ(Written(value), L"{}");

    JsonValue list;
    list.Append(JsonValue(1));
    // In an array the entry is held as null, because leaving it out would move the 2 from index 2
    // to index 1. An object can drop the member, since its other members are found by name.
    list.Append(JsonValue(JsonType::Undefined));
    list.Append(JsonValue(2));
    EXPECT_EQ(Written(list), L"[1,null,2]");
    EXPECT_EQ(Written(JsonValue(JsonType::Undefined)), L"");
}

struct QuoteCase
{
    const wchar_t* text;
    unsigned flags;
    bool isName;
    const wchar_t* expected;
};

TEST(JsonWriter, QuoteTextChoosesQuotesAndEscapes)
{
    // With kSingle, text holding an apostrophe goes back to double quotes, so the apostrophe needs
    // no escape. With kWhite, line breaks and tabs stay raw, but a backspace is still escaped.
    // Bare names need both kUnquoted and isName; empty names and keywords such as null keep their
    // quotes. A closing brace matters at the start of a name: }a is quoted, while a}[ stays bare.
    const QuoteCase cases[] = {
        {L"a\"b\\c", 0, false, L"\"a\\\"b\\\\c\""},
        {L"\b\f\n\r\t", 0, false, L"\"\\b\\f\\n\\r\\t\""},
        {L"a\nb\tc\bd", kWhite, false, L"\"a\nb\tc\\bd\""},
        {L"\u00e9\u4e2d\x01", 0, false, L"\"\u00e9\u4e2d\x01\""},
        {L"", 0, false, L"\"\""},
        {L"", kSingle, false, L"''"},
        {L"a", kSingle, false, L"'a'"},
        {L"it's", kSingle, false, L"\"it's\""},
        {L"say \"hi\"", kSingle, false, L"'say \"hi\"'"},
        {L"ok", 0, true, L"\"ok\""},
        {L"ok", kUnquoted, true, L"ok"},
        {L"ok", kUnquoted, false, L"\"ok\""},
        {L"", kUnquoted, true, L"\"\""},
        {L"", kUnquoted | kSingle, true, L"''"},
        {L"null", kUnquoted, true, L"\"null\""},
        {L"true", kUnquoted | kSingle, true, L"'true'"},
        {L"two words", kUnquoted, true, L"\"two words\""},
        {L"tab\there", kUnquoted | kSingle, true, L"'tab\\there'"},
        {L"it's", kUnquoted | kSingle, true, L"\"it's\""},
        {L"a\"b", kUnquoted | kSingle, true, L"'a\"b'"},
        // Names that would not read back bare keep their quotes.
        {L"a:b", kUnquoted, true, L"\"a:b\""},
        {L"a/b", kUnquoted, true, L"\"a/b\""},
        {L"a\\b", kUnquoted, true, L"\"a\\\\b\""},
        {L",a", kUnquoted, true, L"\",a\""},
        {L"}a", kUnquoted, true, L"\"}a\""},
        {L"a}[", kUnquoted, true, L"a}["},
    };
    for (const QuoteCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text " << c.text << " flags " << c.flags << " name " << c.isName);
        // Starts with text so that each row also shows that the output is replaced.
        KvString out(L"replaced");
        JsonQuoteText(out, c.text, c.flags, c.isName);
        EXPECT_EQ(Text(out), c.expected);
    }
}

TEST(JsonWriter, WriteReplacesTheOutputAndReturnsItsText)
{
    KvString out(L"old text");
    const wchar_t* text = JsonValue(7).Write(out);
    EXPECT_EQ(Text(out), L"7");
    // Compares the pointers, not the characters: the result is the output's own buffer, so it must
    // not be used after the output changes or goes away.
    EXPECT_EQ(text, out.GetString());
}
} // namespace
