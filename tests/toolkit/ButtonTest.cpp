// The button: notifications to the parent from mouse messages, the state
// image strip, label placement and the text format, the colour background.
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
using ToolkitTest::Canvas;
using ToolkitTest::CommandParent;
using ButtonTest = ToolkitTest::SharedResources;

// Puts real button windows under a recording parent and checks what comes out in three places: the
// notification codes the parent collected, the rectangles layout gave the labels, and pixels
// painted on a canvas. Input arrives as messages sent straight to the button's window or as direct
// setter calls, so no message loop is needed. The parent is declared before the button in each
// test, so the button is destroyed first. Painting checks set the state or colours first and then
// call PaintContent on a fresh canvas, which keeps earlier pixels from passing for new ones.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr UINT kButtonId = 77;

// Compares channel by channel, because a COLORREF is one packed number in which a difference of 1
// in blue counts 65536. The channels are promoted to int before the subtraction, so 126 against
// 128 gives -2 and a distance of 2. The tolerance itself still passes.
bool Near(COLORREF actual, COLORREF expected, int tolerance)
{
    return std::abs(GetRValue(actual) - GetRValue(expected)) <= tolerance &&
           std::abs(GetGValue(actual) - GetGValue(expected)) <= tolerance &&
           std::abs(GetBValue(actual) - GetBValue(expected)) <= tolerance;
}

// The cases are one continuous sequence on a single button, so their order matters. "move while
// hovering" expects no code only because "first move" already entered the hover state, and the
// drag starts from the normal state that the double click left behind.
TEST_F(ButtonTest, MouseMessagesSendExactlyTheNotificationsOfEachGesture)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    ASSERT_TRUE(parent.created);
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"Repair", kChild, RECT{10, 10, 130, 50}, &parent, kButtonId));
    const HWND window = button.GetSafeHwnd();
    // SendMessageW returns only after the handler has run, so the parent's records are complete
    // when the checks read them. The point (5, 5) lies inside the 120 by 40 button.
    const auto send = [&](UINT message, WPARAM keys) { SendMessageW(window, message, keys, MAKELPARAM(5, 5)); };

    const struct
    {
        // The codes are the high words of WM_COMMAND in order of arrival: 0 for the click, 2 on
        // entering hover, 3 on leaving, 5 for the double click. In the drag the leave comes before
        // the release, so the release must not add a 0.
        const char* gesture;
        std::vector<std::pair<UINT, WPARAM>> messages;
        std::vector<WORD> codes;
        int stateAfter;
    } cases[] = {
        {"first move", {{WM_MOUSEMOVE, 0}}, {2}, CZoCtrl::kStateHover},
        {"move while hovering", {{WM_MOUSEMOVE, 0}}, {}, CZoCtrl::kStateHover},
        {"click", {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0}}, {0}, CZoCtrl::kStateNormal},
        {"double click", {{WM_LBUTTONDBLCLK, MK_LBUTTON}}, {5}, CZoCtrl::kStateNormal},
        {"press, drag out, release",
         {{WM_LBUTTONDOWN, MK_LBUTTON}, {WM_MOUSEMOVE, MK_LBUTTON}, {WM_MOUSELEAVE, 0}, {WM_LBUTTONUP, 0}},
         {2, 3},
         CZoCtrl::kStateNormal},
    };
    for (const auto& c : cases)
    {
        // Only the parent's records are cleared; the button carries its state into the next case.
        parent.Clear();
        for (const auto& [message, keys] : c.messages)
            send(message, keys);
        EXPECT_EQ(parent.codes, c.codes) << c.gesture;
        EXPECT_EQ(button.GetMouseState(), c.stateAfter) << c.gesture;
        // An empty list makes this loop check nothing; the comparison of the codes above covers
        // that case.
        for (const auto& [id, sender] : parent.senders)
        {
            EXPECT_EQ(id, kButtonId) << c.gesture;
            EXPECT_EQ(sender, window) << c.gesture;
        }
    }

    button.EnableWindow(false);
    // Cleared after disabling, so that whatever the disabling itself sends is not counted. The
    // checks below rule out codes 0 and 3 only and accept others.
    parent.Clear();
    send(WM_LBUTTONDOWN, MK_LBUTTON);
    send(WM_LBUTTONUP, 0);
    send(WM_MOUSELEAVE, 0);
    EXPECT_TRUE(std::find(parent.codes.begin(), parent.codes.end(), 0) == parent.codes.end()) << "disabled: no click";
    EXPECT_TRUE(std::find(parent.codes.begin(), parent.codes.end(), 3) == parent.codes.end()) << "disabled: no leave";
}

// The strip is cut into four rows of equal height, numbered from the top by state: 160 rows give
// 40 for each, so state 2 takes rows 80 to 119.
TEST_F(ButtonTest, AStripOfFourEqualImagesGivesOneImagePerState)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder sandbox;
    // Each quarter of the strip is one solid colour, so a wrong cut shows in the pixels.
    const Gdiplus::ARGB quarters[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
    const COLORREF expected[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128)};
    std::vector<Gdiplus::ARGB> pixels;
    // y / 40 runs from 0 to 3 over the 160 rows, and each pass appends one row of 120 pixels.
    for (int y = 0; y < 160; ++y)
        pixels.insert(pixels.end(), 120, quarters[y / 40]);
    const std::wstring strip = sandbox.Path(L"strip.png");
    ToolkitTest::WritePng(strip, 120, 160, pixels);
    // 240 pixels are two more rows of 120. The picture is then 162 high, which does not divide by
    // four.
    pixels.insert(pixels.end(), 240, quarters[3]);
    const std::wstring uneven = sandbox.Path(L"uneven.png");
    ToolkitTest::WritePng(uneven, 120, 162, pixels);

    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"", kChild, RECT{0, 0, 120, 40}, &parent, kButtonId));
    EXPECT_EQ(button.GetStateImageHeight(), -1);
    ASSERT_TRUE(button.SetStateImages(strip.c_str(), RECT{}));
    EXPECT_EQ(button.GetStateImageWidth(), 120);
    EXPECT_EQ(button.GetStateImageHeight(), 40);
    for (int state = 0; state < 4; ++state)
    {
        button.SetState(state);
        const Canvas canvas(120, 40, RGB(255, 255, 255));
        button.PaintContent(canvas.Dc(), RECT{0, 0, 120, 40}, 1.0f);
        // Rows 1 and 38 lie near the two ends of the 40 rows, where a misplaced cut shows first.
        // If state 1 were cut from row 38 instead of 40, canvas row 1 would show strip row 39,
        // still red instead of green.
        EXPECT_EQ(canvas.At(60, 1), expected[state]) << state;
        EXPECT_EQ(canvas.At(60, 38), expected[state]) << state;
    }

    // The good strip is still loaded at this point, so the -1 below proves that a failed call also
    // drops the earlier images.
    EXPECT_FALSE(button.SetStateImages(uneven.c_str(), RECT{}));
    EXPECT_EQ(button.GetStateImageHeight(), -1) << "a refused strip leaves no images";
}

// One label fills the height inside the insets; from the second on, the labels are one line high
// and follow each other without a gap.
TEST_F(ButtonTest, FurtherLabelsStackUnderTheFirstWithItsSize)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"Clean up", kChild, RECT{0, 0, 200, 80}, &parent, kButtonId));
    // The order is left, top, right, bottom. In a 200 by 80 button the values 8, 4, 6, 2 give the
    // label the rectangle 8, 4, 194, 78. The label is moved by this call itself, without a
    // separate Layout.
    button.SetContentInset(8, 4, 6, 2);
    const RECT alone = button.GetLabel(0)->GetRect();
    EXPECT_EQ(alone.left, 8);
    EXPECT_EQ(alone.top, 4);
    EXPECT_EQ(alone.right, 200 - 6);
    EXPECT_EQ(alone.bottom, 80 - 2) << "a single label takes the height inside the insets";

    // The result is the new label's index, counted from 0 with the caption as the first, and the
    // labels are placed anew before the call returns.
    EXPECT_EQ(button.AddLabel(L"12 items"), 1);
    const RECT top = button.GetLabel(0)->GetRect();
    const RECT second = button.GetLabel(1)->GetRect();
    const int lineHeight = button.GetLabel(0)->GetLineHeight();
    // With a line height of zero the comparisons below would also hold for empty rectangles.
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(top.left, 8);
    EXPECT_EQ(top.top, 4);
    EXPECT_EQ(top.bottom - top.top, lineHeight);
    EXPECT_EQ(second.left, top.left);
    EXPECT_EQ(second.top, top.bottom);
    EXPECT_EQ(second.right - second.left, top.right - top.left);
    EXPECT_EQ(second.bottom - second.top, lineHeight);

    EXPECT_EQ(button.GetText(), CString(L"Clean up"));
    EXPECT_EQ(button.GetLabelText(1), CString(L"12 items"));
    EXPECT_EQ(button.GetLabelText(2), CString()) << "no such label";
    // An index past the end is ignored rather than adding a label, so the count stays at 2.
    button.SetLabelText(L"nothing", 5);
    EXPECT_EQ(button.GetLabelCount(), 2);
}

// With DT_SINGLELINE the label keeps the full button height. Without it the label's rectangle
// shrinks to the height of the wrapped text and is itself moved to the middle.
TEST_F(ButtonTest, OnlyAVerticallyCentredWrappingFormatCentresTheLabelByItsTextHeight)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"Scan", kChild, RECT{0, 0, 160, 100}, &parent, kButtonId));
    const struct
    {
        UINT format;
        bool centredByHeight;
    } cases[] = {{DT_CENTER | DT_VCENTER | DT_SINGLELINE, false}, {DT_CENTER | DT_VCENTER, true}};
    for (const auto& c : cases)
    {
        button.SetTextFormat(c.format);
        EXPECT_EQ(button.GetTextFormat(), c.format);
        EXPECT_EQ(button.GetLabel(0)->GetTextFormat(), c.format);
        button.SetWindowPos(nullptr, 0, 0, 160, 100, SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT label = button.GetLabel(0)->GetRect();
        if (c.centredByHeight)
        {
            // Measured at the full width of 160, since the width decides where the text wraps and
            // so how high it is.
            const int height = button.GetLabel(0)->GetTextHeight(160);
            EXPECT_EQ(label.bottom - label.top, height) << c.format;
            // The + 1 rounds an odd remainder up: a text 15 high leaves 85 and starts at 43, one
            // 16 high leaves 84 and starts at 42.
            EXPECT_EQ(label.top, (100 - height + 1) / 2) << c.format;
        }
        else
        {
            EXPECT_EQ(label.top, 0) << c.format;
            EXPECT_EQ(label.bottom, 100) << c.format;
        }
    }
}

TEST_F(ButtonTest, TheBackgroundTakesTheStateColourAndADisabledOneItsAlphaFactor)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"", kChild, RECT{0, 0, 100, 30}, &parent, kButtonId));
    const RECT area{0, 0, 100, 30};
    const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(0, 0, 0)};
    button.SetBackgroundColors(colours[0], colours[1], colours[2], colours[3], 0, false, 0);
    // The disabled state is left out here, because its alpha factor mixes the colour with the
    // canvas and needs a check with tolerance.
    for (int state = 0; state < 3; ++state)
    {
        button.SetState(state);
        const Canvas canvas(100, 30, RGB(255, 255, 255));
        button.PaintContent(canvas.Dc(), area, 1.0f);
        EXPECT_EQ(canvas.At(50, 15), colours[state]) << state;
    }

    // PaintContent still gets an alpha of 1, so the fading comes from the button alone. Black at
    // one half over white gives 255 * 0.5, about 128 per channel; the tolerance of 2 leaves room
    // for rounding.
    button.SetDisabledAlpha(0.5f);
    button.EnableWindow(false);
    {
        const Canvas canvas(100, 30, RGB(255, 255, 255));
        button.PaintContent(canvas.Dc(), area, 1.0f);
        EXPECT_TRUE(Near(canvas.At(50, 15), RGB(128, 128, 128), 2)) << std::hex << canvas.At(50, 15);
    }
    button.ClearBackgroundColors();
    EXPECT_FALSE(button.HasBackgroundColors());
    {
        const Canvas canvas(100, 30, RGB(255, 255, 255));
        button.PaintContent(canvas.Dc(), area, 1.0f);
        EXPECT_EQ(canvas.At(50, 15), RGB(255, 255, 255)) << "no background, nothing drawn";
    }
}

TEST_F(ButtonTest, GradientColourMinusOneRunsFromTheStateColourToTheNormalOne)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"", kChild, RECT{0, 0, 200, 30}, &parent, kButtonId));
    const COLORREF normal = RGB(0, 0, 255);
    const COLORREF hover = RGB(255, 0, 0);
    // With kGradientFromNormal the far end of the gradient is the normal colour. In the normal
    // state both ends are therefore equal and the area looks plain, which the first canvas checks
    // at both edges.
    button.SetBackgroundColors(normal, hover, normal, normal, 0, true, CZoCtrl_Button::kGradientFromNormal);
    const RECT area{0, 0, 200, 30};

    const Canvas plain(200, 30, RGB(255, 255, 255));
    button.PaintContent(plain.Dc(), area, 1.0f);
    EXPECT_EQ(plain.At(1, 15), normal);
    EXPECT_EQ(plain.At(198, 15), normal);

    button.SetState(CZoCtrl::kStateHover);
    const Canvas gradient(200, 30, RGB(255, 255, 255));
    button.PaintContent(gradient.Dc(), area, 1.0f);
    // The samples sit slightly inside the ends, where the blend has already begun: one pixel of
    // 200 shifts a channel by about 255 / 200, and the tolerance of 8 covers it. At x = 100 red
    // and blue are each near one half.
    EXPECT_TRUE(Near(gradient.At(1, 15), hover, 8)) << std::hex << gradient.At(1, 15);
    EXPECT_TRUE(Near(gradient.At(198, 15), normal, 8)) << std::hex << gradient.At(198, 15);
    EXPECT_TRUE(Near(gradient.At(100, 15), RGB(128, 0, 128), 10)) << std::hex << gradient.At(100, 15);
}

TEST_F(ButtonTest, TheAnimationIconKeepsRoomBesideTheCaption)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder sandbox;
    const std::wstring strip = sandbox.Path(L"frames.png");
    ToolkitTest::WritePng(strip, 64, 16, std::vector<Gdiplus::ARGB>(64 * 16, 0xFF00A000));

    CommandParent parent;
    CZoCtrl_Button button;
    ASSERT_TRUE(button.Create(L"Working", kChild, RECT{0, 0, 200, 40}, &parent, kButtonId));
    // Taken before the animation is set, so that the later difference is the icon's room alone.
    const int plainWidth = button.GetPreferredWidth();
    ASSERT_TRUE(button.SetAnimation(strip.c_str(), 6, 12, RECT{}, 4, true));
    ASSERT_NE(button.GetAnimation(), nullptr);
    EXPECT_EQ(button.GetAnimation()->GetFrameWidth(), 16);
    button.Layout();
    const RECT label = button.GetLabel(0)->GetRect();
    // The room is the frame width plus the gap, 16 + 6 = 22. It is kept on the right as well, so
    // the label runs from 22 to 178 and the caption stays centred; the preferred width grows by
    // 44.
    EXPECT_EQ(label.left, 16 + 6);
    EXPECT_EQ(label.right, 200 - (16 + 6)) << "a single label keeps the room on both sides";
    EXPECT_EQ(button.GetPreferredWidth(), plainWidth + 2 * (16 + 6)) << "centred caption";

    // The label starts at 30, not at 30 + 22 = 52: the inset and the icon's room are not added
    // together.
    button.SetContentInset(30, 0, 0, 0);
    EXPECT_EQ(button.GetLabel(0)->GetRect().left, 30) << "an inset of its own replaces the icon's room";
}
} // namespace
