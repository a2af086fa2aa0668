// Conversions between wide text, UTF-8 and the ANSI code page, checked
// against the platform's own conversions.
#include "foundation/text/TextConversion.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace
{
// The expectation comes from the platform call itself, so it holds under whatever ANSI code page
// the machine uses. The length of -1 converts the terminator too, and text and terminator must fit
// in 256 bytes.
std::string Ansi(const wchar_t* text)
{
    char bytes[256] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    return bytes;
}
} // namespace

TEST(TextConversion, Utf8BothWays)
{
    const CString text(L"Grüße \u20AC \U0001F600");
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(TextToUtf8(text), utf8);
    // A counted text stops at its count, a surrogate pair whole.
    EXPECT_EQ(TextToUtf8(text.GetString(), static_cast<size_t>(text.GetLength())), utf8);
    // The count is in wide characters, not bytes: three are "Grü", and the ü alone becomes two
    // bytes.
    EXPECT_EQ(TextToUtf8(text.GetString(), 3), "Gr\xC3\xBC");
    EXPECT_STREQ(Utf8ToText(utf8).GetString(), text.GetString());
    EXPECT_STREQ(Utf8BytesToText(utf8.data(), static_cast<int>(utf8.size())).GetString(), text.GetString());
    // Here the count is in bytes.
    EXPECT_STREQ(Utf8BytesToText(utf8.data(), 2).GetString(), L"Gr");
    EXPECT_TRUE(TextToUtf8(CString()).empty());
    // A null pointer gives an empty text even with a count of 5.
    EXPECT_TRUE(Utf8BytesToText(nullptr, 5).IsEmpty());
}

TEST(TextConversion, InvalidUtf8BecomesReplacementCharacters)
{
    EXPECT_STREQ(Utf8ToText(std::string("a\xFF"
                                        "b"))
                     .GetString(),
                 L"a\xFFFD"
                 L"b");
    // A lead byte without its continuation byte becomes one replacement character.
    EXPECT_STREQ(Utf8BytesToText("\xC3", 1).GetString(), L"\xFFFD");
}

TEST(TextConversion, AnsiForms)
{
    const CString text(L"abc\u00E9def");
    EXPECT_EQ(TextToAnsi(text), Ansi(L"abc\u00E9def"));
    EXPECT_EQ(TextToAnsi(text, 4), Ansi(L"abc\u00E9"));
    EXPECT_EQ(TextToAnsi(text, 0), "");
    // A count past the end stops at the text's length.
    EXPECT_EQ(TextToAnsi(text, 99), Ansi(L"abc\u00E9def"));

    // One character per UTF-8 byte, each read through the ANSI code page.
    const CString chars = TextToUtf8Chars(CString(L"a\u00E9"));
    // The é is C3 A9 in UTF-8, so "a" and two bytes make three characters.
    ASSERT_EQ(chars.GetLength(), 3);
    EXPECT_EQ(chars.GetString()[0], L'a');
    for (int i = 1; i < 3; ++i)
    {
        const char byte = i == 1 ? '\xC3' : '\xA9';
        wchar_t expected = 0;
        MultiByteToWideChar(CP_ACP, 0, &byte, 1, &expected, 1);
        EXPECT_EQ(chars.GetString()[i], expected) << i;
    }
}

TEST(TextConversion, UpperCasingCoversAllLetters)
{
    CString text(L"straße \u00E9t\u00E9 abc");
    MakeUpperText(text);
    // A writable array, because CharUpperW changes the text in place.
    wchar_t expected[] = L"straße \u00E9t\u00E9 abc";
    CharUpperW(expected);
    EXPECT_STREQ(text.GetString(), expected);
    EXPECT_EQ(text.GetString()[7], L'\u00C9');
}
