// The message box: its size and placement formulas without a window, then
// whole questions answered through the test hook, by result, owner notices
// and owner state.
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
TEST(MessageBoxLayout, WidthAndHeightFollowTheButtonArrangement)
{
    const ZoBoxMetrics metrics;
    // Narrower than the 150 and lower than the 30 that a button gets at least, so the expected
    // sizes rest on these minimums and not on the preferred size.
    const ZoBoxButton shortButton{true, 80, 20};
    const ZoBoxButton longButton{true, 220, 20};
    const ZoBoxButton tallButton{true, 80, 44};
    const ZoBoxButton none;
    const struct
    {
        ZoBoxParts parts;
        int width;
        // With a text height of 10, stacking adds a button row of 30 and a margin of 20: 130
        // becomes 180, even when only one button is there. The tall button raises the row to 44,
        // so the height is 30 + 60 + 44 + 10 = 144. Widths side by side: 220 + 150 + 60 = 430, and
        // with equal widths 220 + 220 + 60 = 500. A missing button still counts with its minimum
        // size.
        int heightWithText10;
    } cases[] = {
        // Side by side: max(400, 150 + 150 + 60); 30 + 60 + 30 + text.
        {{shortButton, shortButton, false, false}, 400, 130},
        // Stacked: max(400, 150 + 40); one more button row and margin.
        {{shortButton, shortButton, true, false}, 400, 180},
        {{shortButton, none, true, false}, 400, 180},
        {{longButton, shortButton, false, false}, 430, 130},
        {{longButton, shortButton, false, true}, 500, 130},
        {{longButton, longButton, true, false}, 400, 180},
        {{{true, 500, 20}, none, true, false}, 540, 180},
        {{tallButton, shortButton, false, false}, 400, 144},
        {{none, none, false, false}, 400, 130},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ZoMessageBoxLayout::Width(metrics, c.parts), c.width)
            << c.parts.button1.preferredWidth << " vertical " << c.parts.vertical << " same " << c.parts.sameWidth;
        EXPECT_EQ(ZoMessageBoxLayout::Height(metrics, c.parts, 10), c.heightWithText10)
            << c.parts.button1.preferredHeight << " vertical " << c.parts.vertical;
    }
    // A text height of -1 stands for no label and must add nothing, not take one pixel away: 30 +
    // 60 + 30 = 120.
    EXPECT_EQ(ZoMessageBoxLayout::Height(metrics, {shortButton, none, false, false}, -1), 120)
        << "without message label no text height";
}

TEST(MessageBoxLayout, ButtonsStandRightAndLeftOrStackedAndCentred)
{
    const ZoBoxMetrics metrics;
    const ZoBoxButton shortButton{true, 80, 20};
    const ZoBoxButton longButton{true, 220, 20};

    // Button 1 is placed from the right and the bottom: its right edge is 400 - 20 = 380, its left
    // 380 - 150 = 230, its bottom 150 - 20 = 130. Button 2 starts at the left margin. The message
    // begins 20 below the caption band of 30.
    const ZoBoxPlacement side = ZoMessageBoxLayout::Place(metrics, {shortButton, shortButton, false, false}, 400, 150);
    EXPECT_EQ(side.button1.left, 230);
    EXPECT_EQ(side.button1.right, 380);
    EXPECT_EQ(side.button1.top, 100);
    EXPECT_EQ(side.button1.bottom, 130);
    EXPECT_EQ(side.button2.left, 20);
    EXPECT_EQ(side.button2.top, 100);
    EXPECT_EQ(side.message.top, 50);
    EXPECT_EQ(side.message.bottom, 80) << "two margins above button 1";
    EXPECT_EQ(side.message.right, 380);

    // Built from the bottom up: button 2 takes 150 to 180, a margin of 20 follows, and button 1
    // takes 100 to 130. Both are centred at (400 - 150) / 2 = 125.
    const ZoBoxPlacement stacked =
        ZoMessageBoxLayout::Place(metrics, {shortButton, shortButton, true, false}, 400, 200);
    EXPECT_EQ(stacked.button2.top, 150);
    EXPECT_EQ(stacked.button1.bottom, 130) << "button 1 above button 2";
    EXPECT_EQ(stacked.button1.top, 100);
    EXPECT_EQ(stacked.button1.left, 125);
    EXPECT_EQ(stacked.button2.left, 125);

    // The shorter button takes the width of the longer one, 220, not the minimum of 150.
    const ZoBoxPlacement same = ZoMessageBoxLayout::Place(metrics, {shortButton, longButton, false, true}, 500, 150);
    EXPECT_EQ(same.button1.right - same.button1.left, 220);
    EXPECT_EQ(same.button2.right - same.button2.left, 220);

    // The bottom of the message is measured from button 1, so without that button there is no
    // place to give it.
    const ZoBoxPlacement alone = ZoMessageBoxLayout::Place(metrics, {{}, shortButton, false, false}, 400, 150);
    EXPECT_FALSE(alone.messagePlaced);

    // Centred over the owner: 100 + (800 - 400) / 2 = 300. With the odd height, (600 - 151) / 2 is
    // cut to 224, which gives 274. Over an owner only 200 wide the formula would give 0, so the
    // owner's left edge of 100 holds instead.
    EXPECT_EQ(ZoMessageBoxLayout::Centre(RECT{100, 50, 900, 650}, 400, 150).x, 300);
    EXPECT_EQ(ZoMessageBoxLayout::Centre(RECT{100, 50, 900, 650}, 400, 151).y, 274);
    EXPECT_EQ(ZoMessageBoxLayout::Centre(RECT{100, 50, 300, 150}, 400, 150).x, 100) << "never left of the owner";
}

// A top-level window that records the box notices, whether a box showed at
// each, and whether it was enabled then.
class Owner : public CZoCtrl
{
  public:
    Owner() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{200, 150, 800, 550}, nullptr, 0); }

    struct Notice
    {
        WPARAM wParam;
        bool boxShown;
        bool enabled;
    };
    bool created = false;
    std::vector<Notice> notices;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The box's window and the owner's enabled state are read while the notice is being
        // handled. Once ShowMessageBox has returned, both have changed back and the order could
        // not be checked.
        if (message == CZoMessageBox::kOwnerNotice)
        {
            notices.push_back({wParam, FindMessageBoxWindow(0) != nullptr, IsWindowEnabled() != FALSE});
            return 0;
        }
        return CZoCtrl::WindowProc(message, wParam, lParam);
    }
};

class RefusingBox : public CZoMessageBox
{
  protected:
    // Plays a window that could not be created, so the way out without a box can be tested.
    bool CreateBoxWindow(HWND) override { return false; }
};

using MessageBoxTest = ToolkitTest::SharedResources;

TEST_F(MessageBoxTest, EachButtonAnswersItsResultAndTheOwnerHearsOpenAndClose)
{
    REQUIRE_DISPLAY();
    Owner owner;
    ASSERT_TRUE(owner.created);
    for (const int result : {CZoMessageBox::kResultButton1, CZoMessageBox::kResultButton2, CZoMessageBox::kResultClose})
    {
        // The same owner serves all three rounds, so the notices of the round before have to go
        // first.
        owner.notices.clear();
        // Has to exist before the call below, which does not return until the box has been
        // answered. It ends with the round, so each result gets its own answer.
        const CZoMessageBoxAnswer answer(result);
        EXPECT_EQ(ShowMessageBox(owner, L"Close the browser now?", L"Browser", L"Close", L"Skip"), result);
        EXPECT_EQ(answer.Count(), 1);
        // Fatal, because the lines below index both notices.
        ASSERT_EQ(owner.notices.size(), 2u) << result;
        // 1 announces the opening and 0 the closing. The first arrives while the owner is still
        // enabled and no box can be found; the second when the owner is already enabled again.
        EXPECT_EQ(owner.notices[0].wParam, 1u);
        EXPECT_FALSE(owner.notices[0].boxShown) << "told before the box shows";
        EXPECT_TRUE(owner.notices[0].enabled);
        EXPECT_EQ(owner.notices[1].wParam, 0u);
        EXPECT_TRUE(owner.notices[1].enabled) << "enabled again once the box closed";
        EXPECT_EQ(FindMessageBoxWindow(0), nullptr);
    }

    // Neither an owner nor a second button is required, and the caption may be empty.
    const CZoMessageBoxAnswer missing(CZoMessageBox::kResultClose);
    EXPECT_EQ(ShowMessageBox(nullptr, L"No owner", L"", L"OK", nullptr), CZoMessageBox::kResultClose);
}

TEST_F(MessageBoxTest, ADisabledOwnerStaysDisabledAndABoxWithoutWindowAnswersThree)
{
    REQUIRE_DISPLAY();
    Owner owner;
    ASSERT_TRUE(owner.created);
    // The box disables its owner while it is open. It has to bring back the state it found, so an
    // owner disabled beforehand must not come out enabled.
    owner.EnableWindow(false);
    {
        // The inner block ends this answer before the next one is made further down.
        const CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
        EXPECT_EQ(ShowMessageBox(owner, L"Text", L"Caption", L"OK", nullptr), CZoMessageBox::kResultButton1);
    }
    EXPECT_FALSE(owner.IsWindowEnabled());
    owner.EnableWindow(true);

    owner.notices.clear();
    RefusingBox refusing;
    const CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton1);
    // The call must come back with its own result instead of waiting in a message loop for a box
    // that does not exist. The prepared answer stays unused, so its count is 0.
    EXPECT_EQ(ShowMessageBoxWith(refusing, owner, L"Text", L"Caption", L"OK", nullptr), CZoMessageBox::kResultNotShown);
    EXPECT_TRUE(owner.notices.empty()) << "no 0x40A for a box that never showed";
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(MessageBoxTest, TheBoxSizesToItsMeasuredTextAndPlacesItsButtons)
{
    REQUIRE_DISPLAY();
    Owner owner;
    ASSERT_TRUE(owner.created);
    CZoMessageBox box;
    // Long enough to wrap at the box's width, so the height really depends on the measured text
    // and not on a single line.
    const wchar_t* text = L"The browser is still open. Close it now so that its history, cookies and cache can "
                          L"be removed; anything not saved in it will be lost.";
    ASSERT_TRUE(box.Setup(owner, text, L"Browser", L"Close the browser and go on", L"Skip"));
    // The text gets the box's width less a margin of 20 on each side, the same 40 that the
    // expected height below takes off.
    const int textHeight = box.GetMessageLabel().GetTextHeight(box.ComputeWidth() - 40);
    EXPECT_GT(textHeight, box.GetMessageLabel().GetLineHeight()) << "the text wraps";

    const struct
    {
        bool vertical;
        bool sameWidth;
    } arrangements[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& a : arrangements)
    {
        box.SetButtonArrangement(a.vertical, a.sameWidth);
        // The real buttons depend on the fonts of the machine, so the expected sizes are worked
        // out from their preferred sizes with the same minimums as in the layout tests, not
        // written as fixed numbers.
        const int w1 = std::max(150, box.GetButton(CZoMessageBox::kButton1Id).GetPreferredWidth());
        const int w2 = std::max(150, box.GetButton(CZoMessageBox::kButton2Id).GetPreferredWidth());
        const int sameW1 = a.sameWidth ? std::max(w1, w2) : w1;
        const int sameW2 = a.sameWidth ? std::max(w1, w2) : w2;
        // Stacked buttons need the wider one and two margins, buttons side by side need both and
        // three margins; below 400 the box does not shrink.
        const int width = std::max(400, a.vertical ? std::max(sameW1, sameW2) + 40 : sameW1 + sameW2 + 60);
        EXPECT_EQ(box.ComputeWidth(), width) << a.vertical << a.sameWidth;
        // Both buttons share the larger height, which is why a stacked box adds the same value
        // twice.
        const int b = std::max({30, box.GetButton(CZoMessageBox::kButton1Id).GetPreferredHeight(),
                                box.GetButton(CZoMessageBox::kButton2Id).GetPreferredHeight()});
        const int height = 30 + 60 + b + (a.vertical ? b + 20 : 0) + box.GetMessageLabel().GetTextHeight(width - 40);
        EXPECT_EQ(box.ComputeHeight(width), height) << a.vertical << a.sameWidth;
    }

    box.SetButtonArrangement(true, false);
    box.Show();
    RECT ownerRect{};
    owner.GetWindowRect(&ownerRect);
    RECT boxRect{};
    box.GetWindowRect(&boxRect);
    EXPECT_EQ(boxRect.right - boxRect.left, box.ComputeWidth());
    // The owner is 800 - 200 = 600 wide, and half of what the box leaves free goes to its left.
    EXPECT_EQ(boxRect.left, ownerRect.left + (600 - box.ComputeWidth()) / 2);
    const RECT b1 = box.GetButton(CZoMessageBox::kButton1Id).GetRect();
    const RECT b2 = box.GetButton(CZoMessageBox::kButton2Id).GetRect();
    EXPECT_LT(b1.bottom, b2.top) << "button 1 above button 2";
    // A tolerance of one pixel, because halving an odd remainder in whole numbers shifts a button
    // by half a pixel.
    EXPECT_NEAR((b1.left + b1.right) / 2.0, (boxRect.right - boxRect.left) / 2.0, 1.0);
    EXPECT_NEAR((b2.left + b2.right) / 2.0, (boxRect.right - boxRect.left) / 2.0, 1.0);
    const RECT message = box.GetMessageLabel().GetRect();
    EXPECT_EQ(message.top, 50);
    // The message ends one margin of 20 above button 1, which is the upper button in this
    // arrangement.
    EXPECT_EQ(message.bottom, b1.top - 20);
    const RECT close = box.GetButton(CZoMessageBox::kCloseButtonId).GetRect();
    // The close button keeps 10 from the right edge, half the margin of the other buttons.
    EXPECT_EQ(close.right, boxRect.right - boxRect.left - 10);

    const int width = boxRect.right - boxRect.left;
    // The canvas has the size of the whole box and starts in a colour the box does not use, so an
    // unpainted frame or band would be noticed.
    const ToolkitTest::Canvas canvas(width, boxRect.bottom - boxRect.top, RGB(9, 9, 9));
    box.DrawTo(canvas.Dc(), 1.0f);
    EXPECT_EQ(canvas.At(0, 0), RGB(0x64, 0x64, 0x64)) << "the frame";
    EXPECT_EQ(canvas.At(width - 1, 40), RGB(0x64, 0x64, 0x64));
    EXPECT_EQ(canvas.At(2, 5), RGB(0xC8, 0xC8, 0xC8)) << "the caption band";
    EXPECT_EQ(canvas.At(2, 35), box.GetBackgroundColor()) << "below the band";
}

TEST_F(MessageBoxTest, AQuitTakenByTheBoxLoopIsPostedAgainAndAnotherModulesBoxIsFoundByItsClass)
{
    REQUIRE_DISPLAY();
    // Polled by window class, as for a box that another DLL's copy of the toolkit shows.
    const CZoMessageBoxAnswer answer(CZoMessageBox::kResultButton2, CZoMessageBoxAnswer::kAnyModule);
    // Posted before the box opens, so the box's own message loop is the one that takes the quit.
    // If it kept the message, the program's outer loop would not learn that it should end.
    PostQuitMessage(7);
    EXPECT_EQ(ShowMessageBox(nullptr, L"Quit arrives while I am open", L"", L"Yes", L"No"),
              CZoMessageBox::kResultButton2);
    EXPECT_EQ(answer.Count(), 1);
    MSG message{};
    // The quit must be back in the queue with its exit code of 7. Removing it here also keeps it
    // from ending the message loop of a later test.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}
} // namespace
