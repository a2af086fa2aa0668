/*
 * Tables for two functions that copy text into a caller's buffer under different rules for short
 * buffers and return values. Each case fills a buffer with a marker character, makes one call,
 * then compares the result, the terminator's place and the text left in the buffer. A case that
 * expects ten markers therefore says that nothing was written.
 */
#include "framework/module/TextGetter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr wchar_t kUntouched = L'#';

struct Case
{
    const char* name;
    bool nullBuffer;
    int length;
    int expectedResult;
    std::wstring expectedBuffer; // what the buffer holds up to its first terminator
    int expectedTerminatorAt;    // -1: no terminator written
};

// Stops at the first terminator or at size, so a buffer without a terminator is not read past its
// end.
std::wstring BufferText(const wchar_t* buffer, int size)
{
    std::wstring text;
    for (int i = 0; i < size && buffer[i] != 0; ++i)
        text += buffer[i];
    return text;
}
} // namespace

TEST(TextGetter, TextRuleTable)
{
    const std::wstring title = L"0123456789"; // 10 characters
    // The result counts the terminator: length 5 copies four characters, puts the terminator at
    // index 4 and answers 5. A null buffer or zero length answers 11, the room the whole text
    // needs, and a negative length comes back unchanged.
    const Case cases[] = {
        {"null buffer asks for length + 1", true, 50, 11, L"##########", -1},
        {"zero length asks for length + 1", false, 0, 11, L"##########", -1},
        {"length 1 writes only the terminator", false, 1, 1, L"", 0},
        {"short buffer copies length - 1", false, 5, 5, L"0123", 4},
        {"exact fit", false, 11, 11, L"0123456789", 10},
        {"large buffer copies all", false, 40, 11, L"0123456789", 10},
        {"negative length copies nothing", false, -3, -3, L"##########", -1},
    };
    for (const Case& c : cases)
    {
        wchar_t buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        // Ends the filler after ten markers, so an untouched buffer reads back as the ten # of the
        // table.
        buffer[10] = 0;
        const int result =
            CopyTextToBuffer(title.c_str(), static_cast<int>(title.size()), c.nullBuffer ? nullptr : buffer, c.length);
        EXPECT_EQ(result, c.expectedResult) << c.name;
        if (!c.nullBuffer && c.expectedTerminatorAt >= 0)
        {
            EXPECT_EQ(buffer[c.expectedTerminatorAt], 0) << c.name;
        }
        // Covers the null buffer too: the local array was never handed over and must still hold
        // its filler.
        if (c.expectedTerminatorAt < 0)
        {
            EXPECT_EQ(buffer[0], kUntouched) << c.name;
        }
        EXPECT_EQ(BufferText(buffer, 64), c.expectedBuffer) << c.name;
    }
}

TEST(TextGetter, EmptyTextGivesTerminatorAndOne)
{
    wchar_t buffer[4] = {kUntouched, kUntouched, kUntouched, 0};
    EXPECT_EQ(CopyTextToBuffer(L"", 0, buffer, 4), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(CopyTextToBuffer(L"", 0, nullptr, 0), 1);
}

TEST(TextGetter, JsonRuleTable)
{
    const std::wstring json = L"[1,2,3]"; // 7 characters
    // Unlike the text rule, a copy answers the full length without the terminator, however little
    // fitted: length 4 stores "[1," and answers 7. Only the size query adds one, giving 8.
    const Case cases[] = {
        {"null buffer asks for length + 1", true, 50, 8, L"##########", -1},
        {"zero length asks for length + 1", false, 0, 8, L"##########", -1},
        {"length 1 writes nothing at all", false, 1, 7, L"##########", -1},
        {"short buffer answers the full length", false, 4, 7, L"[1,", 3},
        {"large buffer copies all", false, 40, 7, L"[1,2,3]", 7},
    };
    for (const Case& c : cases)
    {
        wchar_t buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), kUntouched);
        buffer[10] = 0;
        const int result =
            CopyJsonToBuffer(json.c_str(), static_cast<int>(json.size()), c.nullBuffer ? nullptr : buffer, c.length);
        EXPECT_EQ(result, c.expectedResult) << c.name;
        if (!c.nullBuffer && c.expectedTerminatorAt >= 0)
        {
            EXPECT_EQ(buffer[c.expectedTerminatorAt], 0) << c.name;
        }
        EXPECT_EQ(BufferText(buffer, 64), c.expectedBuffer) << c.name;
    }
}
