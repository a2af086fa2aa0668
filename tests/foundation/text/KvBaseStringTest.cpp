/*
 * Checks conversion between wide and narrow text through the two holder classes. One table drives
 * the wide-to-narrow direction; shorter tests cover a failed conversion and the narrow-to-wide
 * direction.
 */
#include "foundation/text/KvBaseString.h"

#include <gtest/gtest.h>

#include <string>

using KvOSAL::KvAString;
using KvOSAL::KvWString;

TEST(KvAString, ConvertsToTheChosenCodePage)
{
    struct Case
    {
        const wchar_t* text;
        UINT codePage;
        std::string narrow;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: unsplit,
    // \x00E4bc would be one escape.
    const Case cases[] = {
        {nullptr, CP_UTF8, ""},
        {L"", CP_UTF8, ""},
        {L"\x00E4"
         L"bc",
         KvOSAL::kCodePageAscii7, "?bc"},
        {L"a\x00E4"
         L"bc",
         KvOSAL::kCodePageAscii7, "a?bc"},
        {L"a\x00E4"
         L"bc",
         CP_UTF8,
         "a\xC3\xA4"
         "bc"},
        {L"\x20AC", CP_UTF8, "\xE2\x82\xAC"},
        {L"plain", 1252, "plain"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.narrow);
        const KvAString converted(c.text, c.codePage);
        // A std::string cannot be built from a null pointer, so a null here has to end the test
        // before the next line.
        ASSERT_NE(converted.GetString(), nullptr);
        EXPECT_EQ(std::string(converted.GetString()), c.narrow);
        EXPECT_EQ(converted.GetLength(), static_cast<int>(c.narrow.size()));
    }
}

TEST(KvAString, AFailedConversionHoldsNothing)
{
    // 50000 is no installed code page.
    const KvAString converted(L"abc", 50000);
    EXPECT_STREQ(converted.GetString(), "");
    EXPECT_EQ(converted.GetLength(), 0);
}

TEST(KvWString, ConvertsAnsiText)
{
    const KvWString converted("abc");
    EXPECT_STREQ(converted.GetString(), L"abc");
    EXPECT_EQ(converted.GetLength(), 3);

    // Binding the temporary to a const reference keeps it alive to the end of the test.
    const KvOSAL::KvBaseString& empty = KvWString("");
    EXPECT_EQ(empty.GetLength(), 0);
}
