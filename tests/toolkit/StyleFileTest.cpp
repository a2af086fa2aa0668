// The stand-in style library's file reader: what each line becomes, and that
// a bad line is skipped without taking its neighbours.
#include "outside/styler/StyleFile.h"

#include <gtest/gtest.h>

namespace
{
// Feeds the parser short texts in memory and checks which entries come out. Each text mixes good
// and bad lines, so the sizes of the maps show that the bad ones were dropped, and the values show
// that their neighbours survived.
TEST(StyleFile, ValuesOfEverySectionAreReadAndBadLinesSkipped)
{
    // The text starts with a UTF-8 byte order mark and mixes both kinds of line end. The colors
    // section comes twice, and its entries are merged.
    const StyleFile file = ParseStyleFile("\xEF\xBB\xBF; comment\r\n"
                                          "[colors]\r\n"
                                          "A = #0A0B0C\r\n"
                                          "NOT_HEX = #0A0B0G\r\n"
                                          "SHORT = #0A0B0\r\n"
                                          "[ints]\n"
                                          "I = -12\n"
                                          "H = 0x10\n"
                                          "BAD = 12px\n"
                                          "[rects]\n"
                                          "R = 1, 2 ,3,4\n"
                                          "THREE = 1, 2, 3\n"
                                          "[insets]\n"
                                          "N = 2, 2, 2, 2\n"
                                          "[unknown]\n"
                                          "U = #000000\n"
                                          "no equals sign\n"
                                          "[colors]\n"
                                          "B = #FFFFFF\n");
    // Leaves A and B: G is no hex digit, SHORT has five digits, and U stands in a section that is
    // not known.
    ASSERT_EQ(file.colors.size(), 2u);
    EXPECT_EQ(file.colors.at(L"A"), 0x0C0B0Au) << "#RRGGBB becomes 0x00BBGGRR";
    EXPECT_EQ(file.colors.at(L"B"), 0xFFFFFFu);
    EXPECT_EQ(file.ints.size(), 2u);
    EXPECT_EQ(file.ints.at(L"I"), -12);
    EXPECT_EQ(file.ints.at(L"H"), 16);
    // Insets share the map of the rectangles, so the two entries are R and N; THREE lacks a fourth
    // number.
    ASSERT_EQ(file.rects.size(), 2u);
    EXPECT_EQ(file.rects.at(L"R").left, 1);
    EXPECT_EQ(file.rects.at(L"R").bottom, 4);
    EXPECT_EQ(file.rects.at(L"N").right, 2);
}

TEST(StyleFile, AStyleKeepsOnlyTheLinesItHas)
{
    const StyleFile file = ParseStyleFile("[style LABEL_X]\n"
                                          "size = 18\n"
                                          "background = transparent\n"
                                          "states = #FF0000, #00FF00, bad, #0000FF\n"
                                          "[style  ]\n"
                                          "size = 3\n"
                                          "[style BG]\n"
                                          "background = #00FF00\n");
    ASSERT_EQ(file.styles.size(), 2u) << "a style without a name is no style";
    const StyleEntry& label = file.styles.at(L"LABEL_X");
    // Still 18: the size under the nameless header must not fall to the style before it.
    EXPECT_EQ(label.size, 18);
    EXPECT_TRUE(label.transparent);
    // Transparent sets its own flag and leaves the colour without a value, just as a line that is
    // absent does.
    EXPECT_FALSE(label.background.has_value());
    EXPECT_FALSE(label.font.has_value());
    EXPECT_FALSE(label.bold.has_value());
    // The unreadable colour is left out and the later one moves up, so three remain of four.
    EXPECT_EQ(label.states, (std::vector<COLORREF>{0x0000FF, 0x00FF00, 0xFF0000}));
    const StyleEntry& background = file.styles.at(L"BG");
    EXPECT_FALSE(background.transparent);
    EXPECT_EQ(background.background, 0x00FF00u);
}
} // namespace
