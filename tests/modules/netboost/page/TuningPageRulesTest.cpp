// The tuning page's rules as tables: row heights and places, the header's
// right column, a cluster row's look and click by state, and the busy count.
#include "modules/netboost/page/TuningPageRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace netboost;

TEST(TuningPageRules, RowHeightsAndPlaces)
{
    // Collapsed, the row is 48 high whatever its details measure; expanded, it ends 5 below them:
    // 108 gives 113.
    EXPECT_EQ(ClusterRowHeight(true, 200), 48);
    EXPECT_EQ(ClusterRowHeight(false, 108), 113);
    EXPECT_EQ(SeparatorHeight(19), 83);
    EXPECT_EQ(HeaderRightColumnOffset(121), 80);
    // The button is 40 wider than its widest text: 70 gives 110, and a fourth text of 84 gives
    // 124.
    EXPECT_EQ(ClusterButtonWidth(70, 52, 61), 110);
    EXPECT_EQ(ClusterButtonWidth(70, 52, 61, 84), 124);

    ClusterRowLayoutInput input;
    input.width = 600;
    input.checkBox = {32, 16};
    input.nameText = {90, 17};
    input.buttonWidth = 110;
    input.detailLines = 3;
    const ClusterRowLayout row = LayOutClusterRow(input);
    // From the left: check box at 20, icon at 20 + 32 + 20 = 72, name at 72 + 27 + 10 = 109. The
    // button ends 20 before the right edge and starts at 580 - 110 = 470.
    EXPECT_EQ(row.checkBox.left, 20);
    EXPECT_EQ(row.checkBox.top, 14);
    EXPECT_EQ(row.icon.left, 72);
    EXPECT_EQ(row.icon.right - row.icon.left, 27);
    EXPECT_EQ(row.name.left, 109);
    EXPECT_EQ(row.name.top, 14);
    EXPECT_EQ(row.details.top, 48);
    EXPECT_EQ(row.details.bottom, 48 + 3 * 20);
    EXPECT_EQ(row.details.right, 580);
    EXPECT_EQ(row.button.left, 470);
    EXPECT_EQ(row.button.right, 580);
    EXPECT_EQ(row.button.bottom - row.button.top, 30);

    PageLayoutInput page;
    page.width = 800;
    page.height = 600;
    page.headHeight = 120;
    page.adviceHeight = 30;
    const PageLayout layout = LayOutPage(page);
    // The advice starts at 600 - 26 - 30 = 544. The list runs from 120 + 13 = 133 to 531, which is
    // 13 above the advice.
    EXPECT_EQ(layout.head.bottom, 120);
    EXPECT_EQ(layout.advice.top, 600 - 26 - 30);
    EXPECT_EQ(layout.advice.right - layout.advice.left, 780);
    EXPECT_EQ(layout.list.top, 133);
    EXPECT_EQ(layout.list.bottom - layout.list.top, 544 - (13 + 13 + 120));
    page.height = 100; // no room: the list is empty, never negative
    EXPECT_EQ(LayOutPage(page).list.bottom, LayOutPage(page).list.top);
}

TEST(TuningPageRules, ClusterRowsByState)
{
    const struct
    {
        int state;
        bool locked; // settings no optimise changes: read-only, or not known
        const wchar_t* key;
        bool enabled;
        DetailsBox box;
        ClusterClick click;
    } cases[] = {
        {0, false, nullptr, false, DetailsBox::Unchanged, ClusterClick::Nothing},
        {1, false, L"IDS_INTOPT_RESULT_OPTIMAL", false, DetailsBox::CollapsedHidden, ClusterClick::Nothing},
        {2, false, L"IDS_INTOPT_RESET_BTN_TITLE", true, DetailsBox::CollapsedHidden, ClusterClick::Reset},
        {2, true, L"IDS_INTOPT_RESET_BTN_TITLE", true, DetailsBox::Shown, ClusterClick::Reset},
        {3, false, L"IDS_INTOPT_RESOLVE_BTN_TITLE", true, DetailsBox::Shown, ClusterClick::CheckThenOptimize},
        {3, true, L"IDS_INTOPT_RESOLVE_BTN_TITLE", true, DetailsBox::Shown, ClusterClick::CheckThenOptimize},
        {4, true, L"IDS_INTOPT_RESULT_READONLY", false, DetailsBox::Shown, ClusterClick::Nothing},
        {5, true, L"IDS_INTOPT_RESULT_UNKNOWN", false, DetailsBox::Shown, ClusterClick::Nothing},
    };
    // The lock makes a difference in state 2 alone: its details box is shown when locked and
    // hidden otherwise. The click depends on the state and not on the lock.
    for (const auto& c : cases)
    {
        const ClusterRowLook look = LookForClusterState(c.state, c.locked);
        // State 0 has no text key, and a wstring cannot be made from a null pointer, so null
        // becomes empty on both sides.
        EXPECT_EQ(std::wstring(look.buttonTextKey ? look.buttonTextKey : L""), c.key ? c.key : L"") << c.state;
        EXPECT_EQ(look.buttonEnabled, c.enabled) << c.state;
        EXPECT_EQ(look.detailsBox, c.box) << c.state << (c.locked ? " locked" : "");
        EXPECT_EQ(ClickForClusterState(c.state), c.click) << c.state;
    }
}

TEST(TuningPageRules, BusyCountAndHeadButtons)
{
    // Begin answers true just on the step from 0 to 1 and End on the step back to 0, so nested
    // runs report busy and idle once. The ignored first End must not take the count below 0, or
    // the next Begin would not be the first.
    BusyCount busy;
    EXPECT_FALSE(busy.End()) << "an end without a begin is ignored";
    EXPECT_TRUE(busy.Begin());
    EXPECT_FALSE(busy.Begin());
    EXPECT_FALSE(busy.End());
    EXPECT_FALSE(busy.IsIdle());
    EXPECT_TRUE(busy.End());
    EXPECT_TRUE(busy.IsIdle());
    EXPECT_EQ(busy.Count(), 0);

    // Both buttons need an idle page: the last case is busy and gets neither, despite 3 wrong
    // settings. When idle, reset follows resettable and optimise a wrong count above 0.
    const struct
    {
        bool idle;
        bool resettable;
        int wrong;
        bool reset;
        bool optimize;
    } cases[] = {
        {true, false, 0, false, false}, {true, true, 0, true, false},   {true, false, 2, false, true},
        {true, true, 1, true, true},    {false, true, 3, false, false},
    };
    for (const auto& c : cases)
    {
        const HeadButtonsState buttons = DecideTuningHeadButtons(c.idle, c.resettable, c.wrong);
        EXPECT_EQ(buttons.resetAll, c.reset);
        EXPECT_EQ(buttons.optimizeAll, c.optimize);
    }
}
