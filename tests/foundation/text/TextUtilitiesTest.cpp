#include "foundation/text/TextUtilities.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextUtilities, TextBetweenTwoMarkers)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* start;
        const wchar_t* end;
        const wchar_t* between;
    } cases[] = {
        {L"x[a]y", L"[", L"]", L"a"},
        {L"x[a]y", L"[", L">", L""},
        {L"x[a]y", L"<", L"]", L""},
        // Both markers are found from the start: an end marker before the start gives nothing.
        {L"]x[a]", L"[", L"]", L""},
        {L"<b>bold</b>", L"<b>", L"</b>", L"bold"},
        {L"[]", L"[", L"]", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(TextBetween(c.text, c.start, c.end).GetString()), c.between) << c.text << c.end;
}

TEST(TextUtilities, HigherVersionByTheFirstDifferingPart)
{
    const struct
    {
        const wchar_t* a;
        const wchar_t* b;
        const wchar_t* higher;
    } cases[] = {
        {L"4.0", L"4.0.30319", L"4.0.30319"},
        {L"2.10", L"2.9", L"2.10"},
        {L"2.9", L"2.10", L"2.10"},
        {L"1.0.5", L"1.1", L"1.1"},
        {L"4.0.0", L"4.0", L"4.0.0"},
        // Equal: the first; a part that is no number counts as 0.
        {L"1.0", L"1.00", L"1.0"},
        {L"1.x", L"1.0", L"1.x"},
        {L"", L"0.1", L"0.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(GetHigherVersion(c.a, c.b).GetString()), c.higher) << c.a << L" " << c.b;
}
