// Formatting of outside texts with checked conversions: what fits the
// arguments is formatted, anything else comes back as it is.
#include "foundation/text/TextFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::wstring Format(const wchar_t* format, std::initializer_list<TextArgument> arguments)
{
    return FormatLocalizedText(format, arguments).GetString();
}
} // namespace

TEST(TextFormat, ConversionsThatFitTheirArguments)
{
    EXPECT_EQ(Format(L"%d modules resolved", {3}), L"3 modules resolved");
    EXPECT_EQ(Format(L"No number here", {3}), L"No number here");
    EXPECT_EQ(Format(L"100%% done by %s", {L"Junksweep"}), L"100% done by Junksweep");
    EXPECT_EQ(Format(L"%5d|%-4i|%05u|%x|%X|%o|%c", {42, 7, 12, 255, 255, 8, 65}), L"   42|7   |00012|ff|FF|10|A");
    EXPECT_EQ(Format(L"%I64u bytes, %lld more", {18446744073709551615ull, -5ll}),
              L"18446744073709551615 bytes, -5 more");
    EXPECT_EQ(Format(L"%.2f%% of %ls", {12.345, L"disk"}), L"12.35% of disk");
    // Fewer conversions than arguments: the rest is not used.
    EXPECT_EQ(Format(L"%s then %d", {L"first", 2, 3}), L"first then 2");
    EXPECT_EQ(Format(L"", {1}), L"");
    EXPECT_EQ(Format(L"trailing %%", {}), L"trailing %");
}

// A translated text with a stray or wrong "%" must never read an argument
// that is not there: it comes back unformatted.
TEST(TextFormat, TextsThatDoNotFitComeBackUnformatted)
{
    const wchar_t* const formats[] = {
        L"%s modules",         // a number given where a text is read
        L"%d and %d",          // more conversions than arguments
        L"%n written",         // writes through an argument
        L"%p pointer",         // not a conversion of user texts
        L"%*d wide",           // the width would be an argument
        L"%1$d positional",    // positional arguments
        L"%hs narrow",         // a narrow text
        L"%S narrow",          // a narrow text
        L"%10000d huge",       // a field the size of the memory
        L"%.5000f huge",       // a precision the size of the memory
        L"ends with %",        // an unfinished conversion
        L"%pro3% placeholder", // a placeholder that was not expanded
        L"%f real",            // a real asked of an integer
    };
    for (const wchar_t* format : formats)
        EXPECT_EQ(Format(format, {7}), format);
    EXPECT_EQ(Format(L"%d", {L"text"}), L"%d");
    EXPECT_EQ(Format(L"%s", {2.5}), L"%s");
}
