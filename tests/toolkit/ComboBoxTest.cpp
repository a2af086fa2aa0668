// The combo box and its pop-up list: where the list opens, which item the
// mouse is over, the choice told to the parent, and every way the list closes.
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoComboBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using ComboBoxTest = ToolkitTest::SharedResources;

// Checks the list's geometry first through free functions that need no window, then drives a real
// combo box with mouse messages. The fixture builds a box with three items under a parent that
// stores each choice together with the text shown at that moment. A click on the arrow toggles the
// list, so a test must know whether the list is open before it clicks. Hovering sets the current
// item, and the release of the button over the list acts on that item.
constexpr UINT kComboId = 42;
constexpr COLORREF kText = RGB(20, 30, 40);
constexpr COLORREF kHoveredText = RGB(255, 255, 255);

// The right edges stay together and extra width goes to the left. A widest text of 150 needs 155,
// so the list starts at 220 - 155 = 65; its top is 78 + 2 = 80 and its bottom 80 + 3 * 28 = 164.
TEST(ComboGeometryTest, TheListOpensRightAlignedTwoPixelsBelowTheBox)
{
    const RECT box{100, 50, 220, 78};
    const struct
    {
        int widest;
        int count;
        int itemHeight;
        RECT expected;
    } cases[] = {
        {150, 3, 28, RECT{65, 80, 220, 164}},  // widest text + 5 is wider than the box
        {40, 2, 20, RECT{100, 80, 220, 120}},  // the box's own width
        {115, 1, 20, RECT{100, 80, 220, 100}}, // + 5 exactly reaches the box's width
    };
    for (const auto& c : cases)
    {
        const RECT drop = ComboDropRect(box, c.widest, c.count, c.itemHeight);
        EXPECT_EQ(drop.left, c.expected.left) << c.widest;
        EXPECT_EQ(drop.top, c.expected.top) << c.widest;
        EXPECT_EQ(drop.right, c.expected.right) << c.widest;
        EXPECT_EQ(drop.bottom, c.expected.bottom) << c.widest;
    }
}

// With rows of 20 the multiples of 20 belong to no row: 19 is in row 0, 20 in none, 21 in row 1.
// Values below zero need care, because -3 / 20 is 0 in C++ and would otherwise name the first row.
TEST(ComboGeometryTest, OnlyThePointsStrictlyInsideARowSelectIt)
{
    const struct
    {
        int y;
        int expected;
    } cases[] = {{0, -1}, {1, 0}, {19, 0}, {20, -1}, {21, 1}, {40, -1}, {59, 2}, {60, -1}, {75, -1}, {-3, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(ComboItemAt(c.y, 3, 20), c.expected) << c.y;
}

// The wider of the first two values counts, not their sum: 12 and 44 give 44. The minimum of 30
// applies only with a background, so 16 stays 16 without one.
TEST(ComboGeometryTest, AnArrowButtonWithABackgroundIsAtLeastThirtyWide)
{
    EXPECT_EQ(ComboArrowWidth(0, 16, true), 30);
    EXPECT_EQ(ComboArrowWidth(0, 16, false), 16);
    EXPECT_EQ(ComboArrowWidth(12, 44, true), 44);
    EXPECT_EQ(ComboArrowWidth(36, -1, true), 36);
}

// A parent that records each choice with the text its combo box showed then.
class ChoiceParent : public ToolkitTest::CommandParent
{
  public:
    // The text is held as a string of its own, so it still tells what was shown then after the
    // label has changed.
    struct Choice
    {
        WPARAM wParam;
        LPARAM lParam;
        CString shown;
    };
    // Not owned; the fixture points it at its combo box. While it is null a choice is recorded
    // with an empty text.
    CZoCtrl_ComboBox* combo = nullptr;
    std::vector<Choice> choices;

  protected:
    // Takes the choice message out before the base sees it. The rest must go on to CommandParent,
    // or its window would lose its normal handling and the recording of commands.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == CZoCtrl_ComboBox::kItemChosen)
        {
            choices.push_back({wParam, lParam, combo ? combo->GetLabel()->GetText() : CString()});
            return 0;
        }
        return CommandParent::WindowProc(message, wParam, lParam);
    }
};

// The parent is declared before the combo box, so it is built first and destroyed last. Both
// objects exist before SetUp runs, and the parent's constructor has already tried to create its
// window by then.
class OpenComboTest : public ComboBoxTest
{
  protected:
    void SetUp() override
    {
        ComboBoxTest::SetUp();
        // The skip comes before the assertion on the parent's window, so a machine without a
        // display reports a skipped test and not a failure.
        if (!ToolkitTest::HasDisplay())
            GTEST_SKIP() << "windows need a display";
        ASSERT_TRUE(parent.created);
        parent.combo = &combo;
        ASSERT_TRUE(combo.CreateControl(WS_CHILD | WS_VISIBLE, RECT{150, 20, 270, 48}, &parent, kComboId));
        // The text given here becomes item 0 and the two added below are items 1 and 2. The last
        // one is long on purpose: it makes the list wider than the 120 pixels of the box.
        combo.Initialize(L"Daily", kText, kHoveredText, RGB(240, 240, 240), RGB(0, 90, 160), RGB(200, 200, 200),
                         RGB(220, 220, 220), RGB(180, 180, 180), 2);
        combo.AddItem(L"Weekly");
        combo.AddItem(L"Every second week, on the first working day");
    }

    // A click on the arrow button, through the button's own mouse handlers.
    void ClickArrow()
    {
        const HWND arrow = combo.GetButton()->GetSafeHwnd();
        SendMessageW(arrow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        SendMessageW(arrow, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }

    // The list must count as open and its window must be visible; either one alone is not enough.
    bool ListShown() { return combo.GetDropDown()->IsOpen() && combo.GetDropDown()->IsVisible(); }

    ChoiceParent parent;
    CZoCtrl_ComboBox combo;
};

TEST_F(OpenComboTest, TheFirstItemIsShownAndTheArrowOpensTheListUnderTheBox)
{
    EXPECT_EQ(combo.GetLabel()->GetText(), CString(L"Daily")) << "later items leave the first one shown";
    EXPECT_EQ(combo.GetDropDown()->GetItemCount(), 3);
    EXPECT_EQ(combo.GetArrowImageHeight(), -1);
    EXPECT_EQ(combo.GetButton()->GetWidth(), 30) << "a captionless arrow with a background";
    EXPECT_EQ(combo.GetLabel()->GetWidth(), 120 - 30 - 2) << "the label stops at the gap before the arrow";
    // Index 3 is one past the last of the three items.
    EXPECT_FALSE(combo.SetItemText(L"none", 3));
    EXPECT_FALSE(ListShown());

    ClickArrow();
    ASSERT_TRUE(ListShown());
    RECT box{};
    RECT drop{};
    // Both rectangles are in screen coordinates, so the edges of the box and of its pop-up list
    // can be compared directly.
    GetWindowRect(combo.GetSafeHwnd(), &box);
    GetWindowRect(combo.GetDropDown()->GetSafeHwnd(), &drop);
    const int widest = combo.GetDropDown()->GetItem(2)->GetTextWidth(-1, nullptr);
    // With a shorter text the list would simply take the width of the box, and the next check
    // would fail for a reason that has nothing to do with the list.
    ASSERT_GT(widest + 5, 120) << "the long item must be wider than the box for this case";
    EXPECT_EQ(drop.right - drop.left, widest + 5);
    EXPECT_EQ(drop.right, box.right);
    EXPECT_EQ(drop.top, box.bottom + 2);
    EXPECT_EQ(drop.bottom - drop.top, 3 * combo.GetItemHeight());
    EXPECT_EQ(combo.GetItemHeight(), 28) << "the label's height is above one line's";

    ClickArrow();
    EXPECT_FALSE(ListShown()) << "a second click on the arrow closes the open list";
    ClickArrow();
    EXPECT_TRUE(ListShown());

    // Pressed, then dragged off the arrow: no click comes, and the list closes all the same.
    const HWND arrow = combo.GetButton()->GetSafeHwnd();
    // The press alone leaves the list open; leaving the arrow closes it. The release that follows
    // must not open it again.
    SendMessageW(arrow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_TRUE(ListShown());
    SendMessageW(arrow, WM_MOUSELEAVE, 0, 0);
    SendMessageW(arrow, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_FALSE(ListShown());
}

TEST_F(OpenComboTest, AClickChoosesTheHoveredItemAndTellsTheParentOnce)
{
    ClickArrow();
    ASSERT_TRUE(ListShown());
    const HWND list = combo.GetDropDown()->GetSafeHwnd();
    const int row = combo.GetItemHeight();

    // With rows of 28 this is y = 28, the line between items 0 and 1. The next moves go to y = 42
    // in item 1 and y = 70 in item 2.
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, row));
    EXPECT_EQ(combo.GetCurSel(), -1) << "the boundary between two items";
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, row + row / 2));
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_FALSE(combo.GetDropDown()->GetItem(1)->IsTransparent()) << "the hovered item is highlighted";
    EXPECT_EQ(combo.GetDropDown()->GetItem(1)->GetTextColor(), kHoveredText);
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, row * 2 + row / 2));
    EXPECT_TRUE(combo.GetDropDown()->GetItem(1)->IsTransparent()) << "the previous item loses the highlight";
    EXPECT_EQ(combo.GetDropDown()->GetItem(1)->GetTextColor(), kText);
    // Back to item 1, because the click below chooses the item hovered last.
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, row + row / 2));

    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, row + row / 2));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(10, row + row / 2));
    ASSERT_EQ(parent.choices.size(), 1u);
    EXPECT_EQ(parent.choices[0].wParam, kComboId);
    EXPECT_EQ(parent.choices[0].lParam, 0);
    EXPECT_EQ(parent.choices[0].shown, CString(L"Weekly")) << "the label shows the choice before the parent hears";
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(combo.GetCurSel(), 1);

    // A click where no item is hovered only closes the list.
    ClickArrow();
    // Moving to the boundary drops the hover that item 1 had, so the release has nothing to
    // choose. The number of choices stays at 1 and the label keeps its text.
    SendMessageW(list, WM_MOUSEMOVE, 0, MAKELPARAM(10, row));
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(10, row));
    EXPECT_EQ(parent.choices.size(), 1u);
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(combo.GetLabel()->GetText(), CString(L"Weekly"));
}

TEST_F(OpenComboTest, TheListClosesWhenTheBoxMovesResizesHidesOrTheFocusGoes)
{
    const struct
    {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so what they act on is
        // passed in.
        void (*act)(CZoCtrl_ComboBox&, CWnd&);
    } cases[] = {
        {"moved by the system",
         [](CZoCtrl_ComboBox& c, CWnd&) { MoveWindow(c.GetSafeHwnd(), 160, 20, 120, 28, TRUE); }},
        {"resized by the system",
         [](CZoCtrl_ComboBox& c, CWnd&) { MoveWindow(c.GetSafeHwnd(), 160, 20, 140, 28, TRUE); }},
        {"placed by the control", [](CZoCtrl_ComboBox& c, CWnd&) { c.SetWindowPos(nullptr, 150, 20, 120, 28, 0); }},
        {"hidden", [](CZoCtrl_ComboBox& c, CWnd&) { c.ShowWindow(SW_HIDE); }},
        {"focus elsewhere", [](CZoCtrl_ComboBox&, CWnd& p) { SetFocus(p.GetSafeHwnd()); }},
    };
    // The cases build on each other: the first one moves the box from x = 150 to 160 at the same
    // size, and the second keeps x = 160 and changes only the width from 120 to 140.
    for (const auto& c : cases)
    {
        combo.ShowWindow(SW_SHOW);
        // This click opens the list only because the previous case left it closed; on a list still
        // open it would close it, and the assertion would name the next case.
        ClickArrow();
        ASSERT_TRUE(ListShown()) << c.what;
        c.act(combo, parent);
        EXPECT_FALSE(ListShown()) << c.what;
    }
    // Closing in these ways is not a choice, so the parent must hear of none.
    EXPECT_TRUE(parent.choices.empty());
}

TEST_F(OpenComboTest, AnEmptyListDoesNotOpen)
{
    combo.RemoveAllItems();
    ClickArrow();
    EXPECT_FALSE(ListShown());
    EXPECT_EQ(combo.GetCurSel(), -1);
}
} // namespace
