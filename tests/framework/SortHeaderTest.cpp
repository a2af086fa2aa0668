// The shared sort header as tables: the marks and the shared flag over a run
// of clicks for either opening mark, and where a mark stands beside its label.
#include "framework/gui/SortHeader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One letter a column: ^ up, v down, o none.
std::string Marks(const SortHeader& header, int columns)
{
    std::string text;
    for (int column = 0; column < columns; ++column)
    {
        const SortMark mark = header.Mark(column);
        text += mark == SortMark::kUp ? '^' : mark == SortMark::kDown ? 'v' : 'o';
    }
    return text;
}
} // namespace

TEST(SortHeader, OneFlagServesEveryColumnAndTheMarksFollowTheLastClick)
{
    const struct
    {
        int click; // -1: Reset
        bool flipped;
        const char* restingDown; // the marks of a header that opens with the triangle down
        const char* restingUp;   // and of one that opens with it up
    } steps[] = {
        {0, true, "^oo", "voo"},
        {0, false, "voo", "^oo"},
        {0, true, "^oo", "voo"},
        // The flag is shared: after one click on the first column, the second sorts as it opened.
        {1, false, "ovo", "o^o"},
        {2, true, "oo^", "oov"},
        {2, false, "oov", "oo^"},
        {1, true, "o^o", "ovo"},
        {-1, false, "voo", "^oo"},
    };
    SortHeader down(0, SortMark::kDown);
    SortHeader up(0, SortMark::kUp);
    EXPECT_EQ(Marks(down, 3), "voo") << "opens sorted by its opening column";
    EXPECT_EQ(Marks(up, 3), "^oo");
    EXPECT_EQ(Marks(SortHeader(2, SortMark::kUp), 3), "oo^");
    for (const auto& step : steps)
    {
        for (SortHeader* header : {&down, &up})
        {
            if (step.click < 0)
                header->Reset();
            else
                EXPECT_EQ(header->Click(step.click), step.flipped) << step.click;
            EXPECT_EQ(header->Flipped(), step.flipped);
        }
        EXPECT_EQ(down.Sorted(), step.click < 0 ? 0 : step.click);
        EXPECT_EQ(Marks(down, 3), step.restingDown) << step.click;
        EXPECT_EQ(Marks(up, 3), step.restingUp) << step.click;
    }
}

// Before the text the mark keeps its room: at the label's start, before a centred or right-aligned
// text, never left of the label's room when the text overflows; after the text it follows it.
TEST(SortHeader, TheMarkStandsBesideTheLabelsText)
{
    constexpr UINT kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    constexpr UINT kRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    constexpr SortMarkPlace kBefore = SortMarkPlace::kBeforeText;
    constexpr SortMarkPlace kAfter = SortMarkPlace::kAfterText;
    const struct
    {
        int textWidth;
        UINT format;
        SortMarkPlace place;
        int expected;
    } cases[] = {
        {60, kLeft, kBefore, 44 - kSortMarkRoom},
        {60, kCentred, kBefore, 44 + 48 - kSortMarkRoom},
        {156, kCentred, kBefore, 44 - kSortMarkRoom},
        {300, kCentred, kBefore, 44 - kSortMarkRoom},
        {60, kRight, kBefore, 200 - 60 - kSortMarkRoom},
        {300, kRight, kBefore, 44 - kSortMarkRoom},
        {60, kLeft, kAfter, 44 + 60 + 4},
        {60, kCentred, kAfter, 44 + 48 + 60 + 4},
        {300, kLeft, kAfter, 200 + 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SortMarkLeft(44, 200, c.textWidth, c.format, c.place), c.expected)
            << c.textWidth << " " << c.format << " " << static_cast<int>(c.place);
}

TEST(SortHeader, TheMarksAreThreeSeparatePartsOfTheAtlas)
{
    for (const SortMark mark : {SortMark::kUp, SortMark::kDown, SortMark::kNone})
    {
        const RECT part = SortMarkPart(mark);
        EXPECT_EQ(part.right - part.left, kSortMarkWidth);
        EXPECT_EQ(part.bottom - part.top, kSortMarkWidth);
    }
    EXPECT_LT(SortMarkPart(SortMark::kUp).right, SortMarkPart(SortMark::kDown).left);
    EXPECT_LT(SortMarkPart(SortMark::kDown).right, SortMarkPart(SortMark::kNone).left);
    EXPECT_STRNE(SortMarkPartKey(SortMark::kUp), SortMarkPartKey(SortMark::kDown));
    EXPECT_STRNE(SortMarkPartKey(SortMark::kDown), SortMarkPartKey(SortMark::kNone));
}
