// The uninstall page's rules: the order of rows for each sort kind across
// groups, a header's sort kind, the uninstall button, the ratio text and where
// the page's and the rows' parts stand.
#include "modules/appremover/page/UninstallPageRules.h"

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace appremover;

namespace
{
// A row that still has its program, which is what lets the sort kinds compare it by name, maker or
// size.
UninstallRowOrder Program(int category, const wchar_t* name, const wchar_t* maker, int64_t size)
{
    UninstallRowOrder row;
    row.hasEntry = true;
    row.category = category;
    row.name = name;
    row.manufacturer = maker;
    row.size = size;
    return row;
}

// Sets no name, maker or size, since the category alone ties a separator to its group.
UninstallRowOrder Separator(int category)
{
    UninstallRowOrder row;
    row.separator = true;
    row.category = category;
    return row;
}

// RECT has no equality operator, so rectangles are compared as text, which also makes a failed
// check print both sets of edges.
std::string Describe(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}
} // namespace

TEST(UninstallPageRules, RowOrderForEachKindKeepsGroupsApart)
{
    // Alpha comes before beta by name, by maker and by size, so one pair shows the direction of
    // all six kinds. The mixed case matters: compared by character code, "BETA" would come before
    // "alpha".
    const UninstallRowOrder alpha = Program(2, L"alpha", L"Maker", 10);
    const UninstallRowOrder beta = Program(2, L"BETA", L"maker ltd", 2000);
    const UninstallRowOrder betaSame = Program(2, L"beta", L"MAKER LTD", 2000);
    // Keeps category 2, so the missing program is what decides its cases, not a change of group.
    UninstallRowOrder gone = Program(2, L"", L"", 0);
    gone.hasEntry = false;
    struct Case
    {
        const char* name;
        UninstallRowOrder row;
        UninstallRowOrder previous;
        // Indexed by sort kind; true means the row may stay directly below the previous one.
        bool after[6]; // kinds 0 to 5
    };
    // In the first two cases kinds 0 and 1 want names and makers descending and kind 2 wants sizes
    // ascending; kinds 3 to 5 are their reverses. Beta (2000) below alpha (10) is thus right for
    // kind 2 and wrong for kind 5. Equal rows, and pairs without two programs to compare, count as
    // in order, so they give a sort no reason to swap them. The exception is a separator below a
    // row of its own group, which is out of order for every kind because it has to head that
    // group.
    const Case cases[] = {
        {"beta after alpha", beta, alpha, {false, false, true, true, true, false}},
        {"alpha after beta", alpha, beta, {true, true, false, false, false, true}},
        {"equal without case stays", betaSame, beta, {true, true, true, true, true, true}},
        {"a row without its program stays", gone, beta, {true, true, true, true, true, true}},
        {"a row after one without its program stays", alpha, gone, {true, true, true, true, true, true}},
        {"a row after a separator stays", alpha, Separator(2), {true, true, true, true, true, true}},
        {"a separator after another group stays", Separator(3), beta, {true, true, true, true, true, true}},
        {"a separator inside its own group moves", Separator(2), beta, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
        for (int kind = 0; kind < 6; ++kind)
            EXPECT_EQ(IsUninstallRowInOrderAfter(c.row, c.previous, kind), c.after[kind])
                << c.name << ", kind " << kind;
}

TEST(UninstallPageRules, AHeadersClickSortsByItsColumnThreeKindsHigherWhileTheSharedFlagIsClear)
{
    // The column gives 0, 1 or 2 and a clear flag adds 3: Size with the flag clear is 2 + 3 = 5,
    // with it set 2.
    const struct
    {
        UninstallColumn column;
        bool flipped;
        int kind;
    } clicks[] = {
        {UninstallColumn::Name, true, 0},  {UninstallColumn::Name, false, 3}, {UninstallColumn::Manufacturer, true, 1},
        {UninstallColumn::Size, false, 5}, {UninstallColumn::Size, true, 2},  {UninstallColumn::Manufacturer, false, 4},
    };
    for (const auto& c : clicks)
        EXPECT_EQ(UninstallSortKind(c.column, c.flipped), c.kind) << static_cast<int>(c.column);
}

TEST(UninstallPageRules, ButtonRatioAndCategoryTexts)
{
    // A negative count is treated like zero. One program has a text of its own, and from the
    // plural text %d is replaced, so 3 gives "Uninstall 3".
    const struct
    {
        int count;
        const wchar_t* text;
        bool enabled;
    } buttons[] = {{0, L"none", false}, {-1, L"none", false}, {1, L"one", true}, {3, L"Uninstall 3", true}};
    for (const auto& button : buttons)
    {
        const UninstallButtonState state = UninstallButtonFor(button.count, L"none", L"one", L"Uninstall %d");
        EXPECT_EQ(state.text, button.text) << button.count;
        EXPECT_EQ(state.enabled, button.enabled) << button.count;
    }

    // The ratio is cut, not rounded, so 37.9 shows 37 and 0.9 shows 0. Single digits get a leading
    // space to fill two places.
    const struct
    {
        double ratio;
        const wchar_t* text;
    } ratios[] = {{37.9, L"37%"}, {5, L" 5%"}, {0.9, L" 0%"}, {100, L"100%"}};
    for (const auto& ratio : ratios)
        EXPECT_EQ(RatioText(ratio.ratio), ratio.text) << ratio.ratio;

    // The position is the category. The last entry, 6, lies past the named categories and falls
    // back to the same key as 2, as -1 does below; the keys must match letter for letter.
    const wchar_t* const names[] = {L"IDS_SYSTEMSOFTWARE", L"IDS_IMPORTANT", L"IDS_OPTINAL", L"IDS_BADSOFTWARE",
                                    L"IDS_TODAY",          L"IDS_ANTIVIRUS", L"IDS_OPTINAL"};
    for (int category = 0; category < 7; ++category)
        EXPECT_EQ(std::wstring(CategoryNameKey(category)), names[category]) << category;
    EXPECT_EQ(std::wstring(CategoryNameKey(-1)), L"IDS_OPTINAL");
}

TEST(UninstallPageRules, LayoutAt800By600)
{
    struct Case
    {
        const char* name;
        int headHeight;
        bool ratio;
        int scrollBar;
        RECT list, label, nameButton, manufacturerButton, sizeButton;
    };
    // Everything below the head moves with its height: the list starts 106 under it, at 176 for 70
    // and 226 for 120. Ratios take their room from the manufacturer column, 310 wide without them
    // and 180 with them. A scroll bar of 20 narrows the name column from 195 to 175 and shifts the
    // other two left by 20, while the list keeps its full width.
    const Case cases[] = {
        {"without ratios",
         70,
         false,
         0,
         {10, 176, 790, 587},
         {75, 83, 725, 150},
         {75, 153, 270, 173},
         {290, 153, 600, 173},
         {620, 153, 720, 173}},
        {"with ratios",
         70,
         true,
         0,
         {10, 176, 790, 587},
         {75, 83, 725, 150},
         {75, 153, 270, 173},
         {290, 153, 470, 173},
         {490, 153, 590, 173}},
        {"two-row head and a scroll bar",
         120,
         true,
         20,
         {10, 226, 790, 587},
         {75, 133, 725, 200},
         {75, 203, 250, 223},
         {270, 203, 450, 223},
         {470, 203, 570, 223}},
    };
    for (const Case& c : cases)
    {
        const UninstallPageLayout layout = PlaceUninstallPage(800, 600, c.headHeight, c.ratio, c.scrollBar);
        EXPECT_EQ(Describe(layout.head), Describe(RECT{0, 0, 800, c.headHeight})) << c.name;
        EXPECT_EQ(Describe(layout.list), Describe(c.list)) << c.name;
        EXPECT_EQ(Describe(layout.categoryLabel), Describe(c.label)) << c.name;
        EXPECT_EQ(Describe(layout.nameButton), Describe(c.nameButton)) << c.name;
        EXPECT_EQ(Describe(layout.manufacturerButton), Describe(c.manufacturerButton)) << c.name;
        EXPECT_EQ(Describe(layout.sizeButton), Describe(c.sizeButton)) << c.name;
    }

    // 780 is the width of the list above, 10 to 790. Row columns count from the row's own edge, so
    // adding the list's left edge of 10 must give the header positions: size at 610 here, its
    // header at 620. Changing one placement without the other breaks that alignment.
    const UninstallRowColumns plain = PlaceUninstallRow(780, 48, false);
    EXPECT_EQ(Describe(plain.icon), "0,0,65,48");
    EXPECT_EQ(Describe(plain.name), "65,0,260,48");
    EXPECT_EQ(Describe(plain.manufacturer), "280,0,590,48");
    EXPECT_EQ(Describe(plain.size), "610,0,710,48");
    EXPECT_EQ(Describe(plain.check), "720,0,780,48");
    const UninstallRowColumns ratio = PlaceUninstallRow(780, 48, true);
    EXPECT_EQ(Describe(ratio.size), "480,0,580,48");
    EXPECT_EQ(Describe(ratio.ratioLabel), "620,0,720,48");
    // The bar's exact place is left open: it must have some width and end before the check box
    // column.
    EXPECT_LT(ratio.ratioBar.left, ratio.ratioBar.right);
    EXPECT_LE(ratio.ratioBar.right, ratio.check.left);

    // A height of 32 is raised to 48, while 64 is kept as it is.
    EXPECT_EQ(ProgramRowHeight(32), 48);
    EXPECT_EQ(ProgramRowHeight(64), 64);
}
