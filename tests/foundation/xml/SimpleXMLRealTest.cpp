// Real-number values of the XML element: one text form with a dot in every
// locale, integer readings taken upwards, and the replace of a child in place.
#include "foundation/xml/SimpleXMLElement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{
std::wstring W(const CString& text)
{
    return text.GetString();
}
} // namespace

TEST(SimpleXMLReal, TextReadingsAndReplace)
{
    struct Case
    {
        double value;
        const wchar_t* text;
        int int32;
        LONGLONG int64;
    };
    // Halves go up towards the larger number, not away from zero: 2.5 reads as 3, but -2.5 as -2.
    // 1e12 doesn't fit an int and stops at INT_MAX, while the 64-bit reading holds it in full.
    const Case cases[] = {
        {2.5, L"2.500000", 3, 3},
        {37.5, L"37.500000", 38, 38},
        {-2.5, L"-2.500000", -2, -2},
        {0.0, L"0.000000", 0, 0},
        {-1.0, L"-1.000000", -1, -1},
        {100.0, L"100.000000", 100, 100},
        {1e12, L"1000000000000.000000", INT_MAX, 1000000000000LL},
    };
    for (const Case& c : cases)
    {
        SimpleXMLElement e(L"r", c.value);
        EXPECT_EQ(W(e.GetValue()), c.text);
        EXPECT_EQ(e.GetValueInt(), c.int32) << c.text;
        EXPECT_EQ(e.GetValueInt64(), c.int64) << c.text;
        EXPECT_DOUBLE_EQ(e.GetValueReal(), c.value) << c.text;
    }

    // Reading stops at the first character that can't belong to the number; text without a number
    // in front reads as 0.
    SimpleXMLElement text(L"t", L"12.75 and more");
    EXPECT_DOUBLE_EQ(text.GetValueReal(), 12.75);
    text.SetValue(L"none");
    EXPECT_DOUBLE_EQ(text.GetValueReal(), 0.0);

    SimpleXMLElement parent(L"p", L"");
    parent.AddChild(L"a", 1);
    parent.AddChild(L"ratio", 1.5);
    parent.AddChild(L"z", 2);
    // With true the existing ratio is replaced, so the count stays 3. The same call without it
    // further down adds a second ratio and makes it 4.
    SimpleXMLElement* replaced = parent.AddChild(L"ratio", 37.5, true);
    EXPECT_EQ(parent.GetChildCount(), 3u);
    EXPECT_EQ(parent.GetChild(1), replaced) << "the replaced child keeps its place";
    EXPECT_EQ(W(replaced->GetValue()), L"37.500000");
    parent.AddChild(L"ratio", 4.25);
    EXPECT_EQ(parent.GetChildCount(), 4u);
}

TEST(SimpleXMLReal, ADecimalCommaLocaleStillWritesAndReadsADot)
{
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr && std::setlocale(LC_NUMERIC, "de-DE") == nullptr)
        GTEST_SKIP() << "no German locale in this run-time";
    SimpleXMLElement e(L"r", 2.5);
    // Writing and reading both have to happen while the comma locale is set. The checks follow
    // once the old locale is back, so later tests don't run under the German one.
    const std::wstring text = W(e.GetValue());
    const double read = e.GetValueReal();
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(text, L"2.500000");
    EXPECT_DOUBLE_EQ(read, 2.5);
}
