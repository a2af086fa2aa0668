// The default head's rules without windows: the buttons for each state and
// the places of its children.
#include "framework/gui/HeadRules.h"

#include <gtest/gtest.h>

// In every row the animation and the cancel button go together, and the solve button is hidden
// while they show.
TEST(HeadRules, ButtonsFollowTheStates)
{
    // Running means that both states are 5 (checking) or both 6 (resolving); 5 with 1 leaves the
    // head idle with solve disabled, even at level 12. Otherwise solve is enabled only in states
    // 1, 2 and 4, with allow given, and with a level above 0 or solve always. So state 3 stays
    // disabled at level 12, and state 0 even with solve always.
    const struct
    {
        const char* what;
        HeadButtonInput input;
        HeadButtons expected;
    } cases[] = {
        // product state, sub-module state, level, show solve, solve always, allow
        {"checking", {5, 5, 0.0, true, false, true}, {true, false, false, true}},
        {"resolving", {6, 6, 12.0, true, false, true}, {true, false, false, true}},
        {"product runs another sub-module", {5, 1, 12.0, true, false, true}, {false, true, false, false}},
        {"findings", {1, 1, 12.0, true, false, true}, {false, true, true, false}},
        {"nothing found", {1, 1, 0.0, true, false, true}, {false, true, false, false}},
        {"nothing found, solve always", {1, 1, 0.0, true, true, true}, {false, true, true, false}},
        {"solve always, not allowed", {1, 1, 0.0, true, true, false}, {false, true, false, false}},
        {"findings, none of them ticked", {1, 1, 12.0, true, false, false}, {false, true, false, false}},
        {"resolved", {2, 2, 3.0, true, false, true}, {false, true, true, false}},
        {"resolve cancelled", {4, 4, 3.0, true, false, true}, {false, true, true, false}},
        {"check cancelled", {3, 3, 12.0, true, false, true}, {false, true, false, false}},
        {"never checked", {0, 0, 0.0, true, true, true}, {false, true, false, false}},
        {"no solve button", {1, 1, 12.0, false, true, true}, {false, false, false, false}},
        {"no solve button, checking", {5, 5, 12.0, false, false, true}, {true, false, false, true}},
    };
    for (const auto& c : cases)
    {
        // Each flag is compared on its own, so a failure names both the row and the flag.
        const HeadButtons buttons = DecideHeadButtons(c.input);
        EXPECT_EQ(buttons.animate, c.expected.animate) << c.what;
        EXPECT_EQ(buttons.solveVisible, c.expected.solveVisible) << c.what;
        EXPECT_EQ(buttons.solveEnabled, c.expected.solveEnabled) << c.what;
        EXPECT_EQ(buttons.cancelVisible, c.expected.cancelVisible) << c.what;
    }
}

// The first pass lays out the 70 high main row alone; the second adds a row from 70 to 120 below
// it.
TEST(HeadRules, LayoutNumbers)
{
    HeadLayoutInput input;
    input.width = 800;
    input.marginLeft = 10;
    input.headlineMargin = 65;
    input.nameTextWidth = 140;
    input.frameWidth = 34;
    input.frameHeight = 31;
    input.solvePreferredWidth = 100;
    HeadLayout layout = ComputeHeadLayout(input);
    // 10 left margin + 65 headline margin = 75, where the icon ends and the name starts; the text
    // width of 140 takes it to 215.
    EXPECT_EQ(layout.name.left, 75);
    EXPECT_EQ(layout.name.right, 215);
    EXPECT_EQ(layout.name.bottom, 70);
    EXPECT_EQ(layout.icon.left, 10);
    EXPECT_EQ(layout.icon.right, 75);
    EXPECT_EQ(layout.loading.left, 800 - 34 - 10);
    EXPECT_EQ(layout.loading.top, 20); // ceiling of 39 / 2
    // At least 180 wide, 10 left of the animation.
    EXPECT_EQ(layout.solve.right, layout.loading.left - 10);
    // The preferred width of 100 is too small to count here, so the minimum decides.
    EXPECT_EQ(layout.solve.right - layout.solve.left, 180);
    EXPECT_EQ(layout.solve.top, 15);
    EXPECT_EQ(layout.solve.bottom, 55);
    EXPECT_EQ(layout.cancel.left, layout.solve.left);
    EXPECT_EQ(layout.cancel.right, layout.solve.right);

    input.solvePreferredWidth = 200;
    input.additionalRow = true;
    input.additionalButtonVisible = true;
    input.additionalButtonPreferredWidth = 60;
    input.additionalLabelVisible = true;
    input.additionalLabelTextWidth = 90;
    input.comboVisible = true;
    layout = ComputeHeadLayout(input);
    // Now the preferred width wins: 200 + 20 = 220, above the minimum of 180.
    EXPECT_EQ(layout.solve.right - layout.solve.left, 220);
    EXPECT_EQ(layout.additionalButton.left, 30);
    EXPECT_EQ(layout.additionalButton.right, 130); // at least 100 wide
    EXPECT_EQ(layout.additionalButton.top, 80);
    // Gaps of 20 separate the row's parts: the button ends at 130, the label runs from 150 to 240,
    // and the combo box starts at 260.
    EXPECT_EQ(layout.additionalLabel.left, 150);
    EXPECT_EQ(layout.additionalLabel.top, 70);
    EXPECT_EQ(layout.additionalLabel.bottom, 120);
    EXPECT_EQ(layout.combo.left, 260);
    EXPECT_EQ(layout.combo.right, 410);

    // Without the additional button the label is not placed and the combo box
    // starts at the icon's left edge.
    input.additionalButtonVisible = false;
    // The input is reused, so the label is still asked for here; only the missing button keeps it
    // from being placed.
    layout = ComputeHeadLayout(input);
    EXPECT_EQ(layout.additionalLabel.right, 0);
    EXPECT_EQ(layout.combo.left, 10);
}
