// The check-details page's rules as tables: list lines, rows for a height,
// the scroll clamp, column places and the solve rule.
#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"

#include <gtest/gtest.h>

using namespace CheckDetailsView;

namespace
{
// Three entries; the second has four sub-entries.
CCheckDetails ThreeEntries()
{
    // The entries get the indexes 0, 1 and 2. The tables below name them by these, and a line's
    // second number is the sub-entry or -1 for the entry itself.
    CCheckDetails details;
    details.AddEntry(L"first", L"1", true, -1, true);
    const int32_t second = details.AddEntry(L"second", L"4", true, -1, true);
    for (const wchar_t* name : {L"s0", L"s1", L"s2", L"s3"})
        details.AddEntry(name, L"1", true, second, true);
    details.AddEntry(L"third", L"2", true, -1, true);
    return details;
}
} // namespace

TEST(CheckDetailsViewRules, LinesOfEntriesAndExpandedSubEntries)
{
    const CCheckDetails details = ThreeEntries();
    const std::vector<int32_t> collapsed;
    // Holds indexes of entries, not of lines: 1 opens the second entry and adds its four
    // sub-entries to the three lines.
    const std::vector<int32_t> secondOpen{1};
    EXPECT_EQ(CountLines(details, collapsed), 3);
    EXPECT_EQ(CountLines(details, secondOpen), 7);
    EXPECT_EQ(CountLines(details, std::vector<int32_t>{0, 2}), 3) << "entries without sub-entries add nothing";

    const struct
    {
        int32_t line;
        int32_t cached;
        Line expected;
    } cases[] = {
        {0, 7, {0, -1}},  {1, 7, {1, -1}},   {2, 7, {1, 0}},   {5, 7, {1, 3}},   {6, 7, {2, -1}},
        {7, 7, {-1, -1}}, {-1, 7, {-1, -1}}, {8, 7, {-1, -1}}, {6, 5, {-1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapLine(details, secondOpen, c.line, c.cached), c.expected) << c.line << " of " << c.cached;
    EXPECT_EQ(MapLine(details, collapsed, 2, 3), (Line{2, -1}));
}

TEST(CheckDetailsViewRules, TheDetailsBoxTogglesEveryOccurrence)
{
    // The doubled 1 shows that one toggle removes both copies; a single leftover would keep the
    // entry open. A missing entry is added at the end, as 2 is after 3.
    std::vector<int32_t> expanded{1, 3, 1};
    ToggleExpanded(expanded, 1);
    EXPECT_EQ(expanded, (std::vector<int32_t>{3}));
    ToggleExpanded(expanded, 2);
    EXPECT_EQ(expanded, (std::vector<int32_t>{3, 2}));
}

TEST(CheckDetailsViewRules, RowsAreMadeOnlyWhileAWholeOneFitsAndHiddenOnShrinking)
{
    const struct
    {
        const char* what;
        // Heights are those of the rows that exist already, and visible counts only among these.
        // New rows need their full 40 pixels: with two rows in 125, 45 are left and one is made.
        // An existing row only has to start inside the room: in 100 the third starts at 80 and
        // shows.
        std::vector<int> heights;
        int room;
        size_t visible;
        size_t create;
    } cases[] = {
        {"empty page grows", {}, 130, 0, 3},
        {"exactly fitting", {}, 120, 0, 3},
        {"no room", {}, 39, 0, 0},
        {"grows by one", {40, 40}, 125, 2, 1},
        {"a row that starts inside the room shows", {40, 40, 40}, 100, 3, 0},
        {"shrinking hides, never deletes", {40, 40, 40, 40}, 70, 2, 0},
        {"a page shorter than its header shows none", {40, 40}, -5, 0, 0},
    };
    for (const auto& c : cases)
    {
        const RowPlan plan = PlanRows(c.heights, c.room, 40);
        EXPECT_EQ(plan.visible, c.visible) << c.what;
        EXPECT_EQ(plan.create, c.create) << c.what;
    }
}

TEST(CheckDetailsViewRules, ScrollClamp)
{
    const struct
    {
        // The highest position is lines - rows, but at least 0. Position 6 with 7 lines and 3 rows
        // becomes 4; 2 lines in 5 rows give -3 and so 0.
        int32_t position;
        int32_t lines;
        int32_t rows;
        int32_t expected;
    } cases[] = {{4, 7, 3, 4}, {6, 7, 3, 4}, {6, 3, 3, 0}, {2, 2, 5, 0}, {-3, 9, 3, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampScroll(c.position, c.lines, c.rows), c.expected) << c.position << " " << c.lines;
}

TEST(CheckDetailsViewRules, ColumnPlaces)
{
    // The columns are laid from the right edge, 800 - 26 = 774, in steps of 120: selection at 654,
    // additional at 534, count at 414. The name takes what remains, from 30 to 414.
    const ColumnPlaces all = PlaceColumns(800, 26, 96, 30, true, true);
    EXPECT_EQ(all.selection.left, 800 - 26 - 120);
    EXPECT_EQ(all.additional.left, 800 - 26 - 240);
    EXPECT_EQ(all.count.left, 800 - 26 - 360);
    EXPECT_EQ(all.name.left, 30);
    EXPECT_EQ(all.name.right, all.count.left);
    EXPECT_EQ(all.name.bottom - all.name.top, 23);

    // Without a count column the name reaches the additional column.
    const ColumnPlaces noCount = PlaceColumns(800, 26, 96, 30, false, true);
    EXPECT_EQ(noCount.name.right, noCount.additional.left);
    EXPECT_EQ(noCount.count.right - noCount.count.left, 0);
    // Without the additional column, count moves one step right to 534, so no gap is left beside
    // the selection.
    const ColumnPlaces countOnly = PlaceColumns(800, 26, 96, 30, true, false);
    EXPECT_EQ(countOnly.count.left, 800 - 26 - 240);
    EXPECT_EQ(countOnly.name.right, countOnly.count.left);
}

TEST(CheckDetailsViewRules, UntickingTheOnlyActiveSubEntryLeavesNothingToSolve)
{
    CCheckDetails details;
    const int32_t entry = details.AddEntry(L"only", L"2", true, -1, true);
    details.AddEntry(L"a", L"1", true, entry, true);
    details.AddEntry(L"b", L"1", false, entry, true);
    EXPECT_TRUE(SomeEntryActive(details));
    // The first 0 is the entry and the second its sub-entry a. As b is inactive already, this
    // turns off the entry too.
    details.SetActive(false, 0, 0, true);
    EXPECT_FALSE(details.IsActive(0, -1, true));
    EXPECT_FALSE(SomeEntryActive(details));
}
