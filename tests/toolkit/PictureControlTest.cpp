// The label's measuring and fitting, the image control's draw modes and the
// state control's frames and animation.
#include "platform/MessagePump.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/Messages.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoCtrlStateCtrl.h"
#include "toolkit/fonts/ToolkitFonts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using ToolkitTest::Canvas;
using PictureControlTest = ToolkitTest::SharedResources;
// The alpha byte is FF, so a drawn picture covers the white canvas fully and its edges can be read
// back as the changed area.
constexpr Gdiplus::ARGB kSolidBlue = 0xFF0000FF;

// Measures text independently of the label, as a yardstick for GetTextWidth. The -1 tells GDI+ to
// measure up to the terminating null, and passing just a point sets no width limit, so the line
// does not wrap. The width is rounded up to whole pixels: 41.2 gives 42.
int MeasuredWidth(const Gdiplus::Font& font, const wchar_t* text)
{
    const HDC dc = CreateCompatibleDC(nullptr);
    Gdiplus::RectF bounds;
    {
        // The inner block ends the Graphics object before DeleteDC runs; a Graphics must not
        // outlive the device context it was made from.
        Gdiplus::Graphics graphics(dc);
        graphics.MeasureString(text, -1, &font, Gdiplus::PointF(0, 0), &bounds);
    }
    DeleteDC(dc);
    return static_cast<int>(std::ceil(bounds.Width));
}

// FitFontSize takes the measuring as a function, so its search can be tested with plain
// arithmetic, without a font or a device context.
TEST(LabelFit, TheFittedSizeIsTheLargestThatFitsAndNeverBelowSix)
{
    const auto tenPerPixel = [](float size) { return size * 10.0f; };
    // With ten pixels per size unit, size 14 needs 140. A width of 139 is one pixel short, so the
    // answer is 13. At 75, size 8 would need 80 and 7 needs 70, so it is 7. At 69 the answer is 6,
    // which needs 60. At 1 even size 6 is too wide, but the minimum still wins over fitting.
    const struct
    {
        float width;
        float expected;
    } cases[] = {{140, 14}, {139, 13}, {100, 10}, {75, 7}, {70, 7}, {69, 6}, {1, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(FitFontSize(14, c.width, CZoCtrl_Label::kMinimumFittedSize, tenPerPixel), c.expected) << c.width;
}

TEST_F(PictureControlTest, ALabelTooNarrowForItsLineShrinksItsFont)
{
    CZoCtrl_Label label;
    label.SetTextFormat(DT_SINGLELINE | DT_VCENTER);
    label.SetText(L"Altivo keeps this machine tidy");
    const int natural = label.GetTextWidth(-1, nullptr);
    // The line is made 30 percent too wide for its rectangle. Scaling 14 down by 1.3 gives about
    // 10.8, which lies well clear of both 14 and the minimum of 6, so the two asserts below show a
    // real fit and not a limit being hit.
    const int width = natural * 100 / 130;
    // The canvas keeps the full natural width. What makes the label shrink its font is the
    // narrower rectangle passed to DrawText, not the size of the bitmap.
    const Canvas canvas(natural, 40, RGB(255, 255, 255));
    label.DrawText(canvas.Dc(), label.GetText(), 0, RECT{0, 0, width, 40}, 1.0f);
    // DrawText does the fitting and stores the result, so the fitted size has a meaning for this
    // test once the label has been drawn.
    const float fitted = label.GetFittedFontSize();
    ASSERT_LT(fitted, 14.0f);
    ASSERT_GT(fitted, 6.0f);
    // Measures the same text at any chosen size through the label's own GetTextWidth, so the
    // insets and extra pixels it adds are part of the comparison.
    const auto widthAt = [&](float size) {
        const Gdiplus::Font font(GetDefaultFontFamily(), size, 0, Gdiplus::UnitPixel);
        return label.GetTextWidth(-1, &font);
    };
    // The two checks belong together: the first shows that the chosen size fits, the second that a
    // whole size more would not. Either one alone would accept a size that is too small or too
    // large.
    EXPECT_LE(widthAt(fitted), width);
    EXPECT_GT(widthAt(fitted + 1), width) << "one size larger would not fit";

    // The same label is drawn again in a much narrower rectangle. The fit must be worked out anew
    // for each of the two rectangles, not kept from the first draw, and it stops at 6 although the
    // text is still too wide.
    label.DrawText(canvas.Dc(), label.GetText(), 0, RECT{0, 0, 20, 40}, 1.0f);
    EXPECT_EQ(label.GetFittedFontSize(), 6.0f);
}

// The text is far wider than 40 pixels, so it would be shrunk if fitting applied. With
// DT_END_ELLIPSIS the overflow is handled by trimming, and a fitted size of 0 reports that no
// shrinking took place.
TEST_F(PictureControlTest, ALabelWithEllipsisTrimmingIsNotShrunk)
{
    CZoCtrl_Label label;
    label.SetTextFormat(DT_SINGLELINE | DT_END_ELLIPSIS);
    label.SetText(L"Altivo keeps this machine tidy");
    const Canvas canvas(100, 40, RGB(255, 255, 255));
    label.DrawText(canvas.Dc(), label.GetText(), 0, RECT{0, 0, 40, 40}, 1.0f);
    EXPECT_EQ(label.GetFittedFontSize(), 0.0f);
}

TEST_F(PictureControlTest, TheTextWidthIsTheInsetsAndTheMeasuredTextWithASpaceAndTwo)
{
    CZoCtrl_Label label;
    label.SetTextPadding(4, 0, 6, 0);
    // The insets are already set here, yet the result is 0 and not 4 + 6 + 2 = 12: without text
    // the insets are not counted.
    EXPECT_EQ(label.GetTextWidth(-1, nullptr), 0) << "no text";
    label.SetText(L"abc");
    // A null font makes the label measure with its own font, so the yardstick uses GetGdiplusFont
    // as well. The string handed to it ends in a space because the label measures its text that
    // way; the 2 is a fixed extra on top of both insets.
    EXPECT_EQ(label.GetTextWidth(-1, nullptr), 4 + MeasuredWidth(*label.GetGdiplusFont(), L"abc ") + 6 + 2);
    const int lineHeight = label.GetLineHeight();
    EXPECT_GT(lineHeight, 0);
    label.SetTextPadding(0, 3, 0, 5);
    label.SetFontSize(20);
    // Padding and font size match those of the other label, so the text is the one setting that
    // differs. Equal heights show that a label's line height does not depend on what it says, and
    // that it does not collapse when the text is empty.
    CZoCtrl_Label empty;
    empty.SetTextPadding(0, 3, 0, 5);
    empty.SetFontSize(20);
    EXPECT_EQ(empty.GetLineHeight(), label.GetLineHeight()) << "an empty label measures the alphabet line";
}

TEST(ImagePlacement, FitAndCentreFollowTheirRules)
{
    // The width limits the scale: 50 / 200 is 0.25, so the image becomes 50 by 25. The 25 spare
    // rows are halved to 12.5 and rounded up, which puts the top at 13 and the bottom at 13 + 25 =
    // 38.
    const RECT fit = FitImageRect(200, 100, RECT{0, 0, 50, 50});
    EXPECT_TRUE(fit.left == 0 && fit.top == 13 && fit.right == 50 && fit.bottom == 38)
        << fit.left << "," << fit.top << "," << fit.right << "," << fit.bottom;
    // Here the height limits the scale and the target does not start at zero. The image becomes 25
    // by 50, and the left edge is 10 + 12.5 rounded up to 23, so the offset of the rectangle must
    // be added before or after rounding alike.
    const RECT tall = FitImageRect(100, 200, RECT{10, 10, 60, 60});
    EXPECT_TRUE(tall.left == 23 && tall.top == 10 && tall.right == 48 && tall.bottom == 60)
        << tall.left << "," << tall.top << "," << tall.right << "," << tall.bottom;
    // Centring 80 in 40 would give a start 20 pixels outside the rectangle. The point stays at the
    // top left corner instead, so the beginning of the picture remains visible.
    const POINT larger = CentreImagePoint(80, 80, RECT{5, 5, 45, 45});
    EXPECT_TRUE(larger.x == 5 && larger.y == 5) << "an image larger than the control is not centred";
    // The axes are treated separately. Across, 21 - 10 leaves 11, half is 5.5, rounded up to 6.
    // Down, 50 is more than 40, so the image starts at 0.
    const POINT smaller = CentreImagePoint(10, 50, RECT{0, 0, 21, 40});
    EXPECT_TRUE(smaller.x == 6 && smaller.y == 0);
}

TEST_F(PictureControlTest, ModeOneDrawsAWideImageFittedAndCentred)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"wide.png");
    ToolkitTest::WritePng(path, 200, 100, std::vector<Gdiplus::ARGB>(200 * 100, kSolidBlue));
    CZoCtrl_Image image;
    ASSERT_TRUE(image.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
    image.SetDrawMode(CZoCtrl_Image::kModeFit);
    // A rectangle of zeros selects the whole picture, which is why the width reported next is the
    // full 200.
    ASSERT_TRUE(image.SetImage(path.c_str(), RECT{}));
    // The image width is that of the picture, not the 50 pixels it is scaled to when painted.
    EXPECT_EQ(image.GetImageWidth(), 200);
    const Canvas canvas(50, 50, RGB(255, 255, 255));
    // Painting goes straight to a memory canvas, so the result does not depend on the window being
    // shown or on a paint message arriving.
    image.PaintContent(canvas.Dc(), RECT{0, 0, 50, 50}, 1.0f);
    const RECT drawn = canvas.Changed();
    // These are the numbers FitImageRect gives for 200 by 100 in 50 by 50. Rows 0 to 12 and 38 to
    // 49 must keep the white of the canvas, so scaling may not bleed over the edges.
    EXPECT_TRUE(drawn.left == 0 && drawn.top == 13 && drawn.right == 50 && drawn.bottom == 38)
        << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
}

TEST_F(PictureControlTest, ModeFiveMakesTheControlFollowItsImage)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"icon.png");
    ToolkitTest::WritePng(path, 24, 16, std::vector<Gdiplus::ARGB>(24 * 16, kSolidBlue));
    // No draw mode is set in this test, so it is the control's default mode that follows the
    // image. The window opens at 50 by 50 and takes the picture's 24 by 16 as soon as SetImage
    // succeeds.
    CZoCtrl_Image image;
    ASSERT_TRUE(image.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
    ASSERT_TRUE(image.SetImage(path.c_str(), RECT{}));
    EXPECT_EQ(image.GetWidth(), 24);
    EXPECT_EQ(image.GetHeight(), 16);
    // A caller's later resize is overruled as well. The popup has no border, so its client area
    // equals the window size and can be compared with the image directly.
    image.SetWindowPos(nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(image.GetSafeHwnd(), &client);
    EXPECT_EQ(client.right, 24) << "the window is resized back to the image";
    EXPECT_EQ(client.bottom, 16);
    // This control has no window, which shows that a failed load is reported by the return value
    // alone and leaves an image width of 0.
    CZoCtrl_Image missing;
    EXPECT_FALSE(missing.SetImage(folder.Path(L"none.png").c_str(), RECT{}));
    EXPECT_EQ(missing.GetImageWidth(), 0);
}

// Supplies a strip of 160 by 40 pixels in one colour. The tests look at frame sizes and frame
// numbers, not at pixels, so the frames need not differ from each other.
class StateCtrlTest : public PictureControlTest
{
  protected:
    void SetUp() override
    {
        PictureControlTest::SetUp();
        ToolkitTest::WritePng(m_path, 160, 40, std::vector<Gdiplus::ARGB>(160 * 40, kSolidBlue));
    }
    // The folder must stay declared before the path: members are initialised in order of
    // declaration, and the path is built from the folder.
    TestSupport::SandboxFolder m_folder;
    std::wstring m_path = m_folder.Path(L"strip.png");
};

TEST_F(StateCtrlTest, FramesAreCutSideBySideOrStacked)
{
    CZoCtrl_StateCtrl state;
    // Before any image is set both sizes are -1, which cannot be mistaken for a real frame size.
    EXPECT_EQ(state.GetFrameWidth(), -1);
    EXPECT_EQ(state.GetFrameHeight(), -1);
    // The last argument chooses the cut. True splits the width, 160 / 4 = 40, and keeps the
    // height; false splits the height, 40 / 4 = 10, and keeps the width. Each later SetImage
    // replaces the image and the count before it.
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 4, true));
    EXPECT_EQ(state.GetFrameWidth(), 40);
    EXPECT_EQ(state.GetFrameHeight(), 40);
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 4, false));
    EXPECT_EQ(state.GetFrameWidth(), 160);
    EXPECT_EQ(state.GetFrameHeight(), 10);
    // 160 / 3 is 53.3 and becomes 54, so three frames together claim 162 pixels, slightly more
    // than the strip has.
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 3, true));
    EXPECT_EQ(state.GetFrameWidth(), 54) << "rounded up";
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 0, true));
    EXPECT_EQ(state.GetFrameWidth(), 160) << "no count is one frame";
}

TEST_F(StateCtrlTest, TheAnimationCyclesItsRangeAndCapsTheLastFrame)
{
    std::vector<int> cycle;
    // Each result is fed back in as the next input. Starting at 2 the range runs 3, 4, 5; after
    // the last frame it goes back to the first of the range, 2, and not to frame 0.
    for (int frame = 2, i = 0; i < 5; ++i)
        cycle.push_back(frame = CZoCtrl_StateCtrl::NextFrame(frame, 2, 5));
    EXPECT_EQ(cycle, (std::vector<int>{3, 4, 5, 2, 3}));

    CZoCtrl_StateCtrl six;
    ASSERT_TRUE(six.SetImage(m_path.c_str(), RECT{}, 6, true));
    // The arguments after the interval are the first and last frame, counted from 0, so six frames
    // end at 5. A last frame of 0 is a request for the whole strip, not for frame 0.
    six.StartAnimation(1000, 2, 0);
    EXPECT_EQ(six.GetLastFrame(), 5) << "0 means the last frame";
    // Had this call taken effect, the last frame would be 1. The range can be changed after
    // StopAnimation, not while the animation runs.
    six.StartAnimation(1000, 0, 1);
    EXPECT_EQ(six.GetLastFrame(), 5) << "a second start while running changes nothing";
    six.StopAnimation();

    CZoCtrl_StateCtrl four;
    ASSERT_TRUE(four.SetImage(m_path.c_str(), RECT{}, 4, true));
    // Frame 9 does not exist in a strip of four, so the end of the range is capped at 3.
    four.StartAnimation(1000, 1, 9);
    EXPECT_EQ(four.GetLastFrame(), 3);
}

TEST_F(StateCtrlTest, TheAnimationThreadAdvancesUntilStoppedAndIsJoined)
{
    // No window is created, so the frame number has to advance on the animation's own thread
    // without any message or paint.
    auto state = std::make_unique<CZoCtrl_StateCtrl>();
    ASSERT_TRUE(state->SetImage(m_path.c_str(), RECT{}, 4, true));
    state->StartAnimation(5, 0, 0);
    std::vector<int> seen;
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        const int frame = state->GetCurrentFrame();
        // Only changes are recorded. Six entries drawn from four frame numbers, each different
        // from the one before, cannot rise all the way, so the animation must have wrapped at
        // least once.
        if (seen.empty() || seen.back() != frame)
            seen.push_back(frame);
        return seen.size() >= 6;
    }));
    // Polling may miss frames, so the order is not checked, just that each recorded number lies in
    // the range 0 to 3.
    for (int frame : seen)
        EXPECT_TRUE(frame >= 0 && frame <= 3) << frame;
    // Destroyed while animating: the thread is stopped and joined first.
    state.reset();
}
// A window that paints slower than the frames come (here: not at all for a while) finds one request in its
// queue, not one per frame: its queue runs empty again for its timers and paints.
TEST_F(StateCtrlTest, AFrameNotYetPaintedHoldsBackTheNextRequest)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    ToolkitTest::CommandParent parent;
    ASSERT_TRUE(parent.created);
    CZoCtrl_StateCtrl state;
    ASSERT_TRUE(state.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 40}, &parent, 1));
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 4, true));
    // Clears what creating the window and setting the image left in the queue, so that the
    // animation starts with nothing pending.
    PumpPendingMessages();
    state.StartAnimation(1, 0, 0);
    // Many frames go by unpainted.
    int frames = 0;
    // No frame has the number -1, so the first reading counts as a change too.
    int last = -1;
    // The condition reads the frame number and handles no messages. The request stays unanswered
    // in the queue while at least 20 frames pass.
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        const int frame = state.GetCurrentFrame();
        frames += frame != last ? 1 : 0;
        last = frame;
        return frames >= 20;
    }));
    MSG message{};
    int requests = 0;
    // Filtering on a single message and removing it without dispatching counts the requests and
    // does not let the control handle them, which would allow a new one.
    while (PeekMessageW(&message, state.GetSafeHwnd(), ControlMessage::kStateFrameAdvanced,
                        ControlMessage::kStateFrameAdvanced, PM_REMOVE))
        ++requests;
    EXPECT_EQ(requests, 1);
    state.StopAnimation();
}

// Handled but not yet painted, a frame holds back the next request too: a window that paints slower than
// the frames come would otherwise paint all the time, and its timers, the last of all messages to come,
// would not come while it animates. A paint lets the next frame come; a paint that never comes holds back
// the next for no more than a second.
TEST_F(StateCtrlTest, AFrameHandledButNotYetPaintedHoldsBackTheNextUntilItIsPainted)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    ToolkitTest::CommandParent parent;
    ASSERT_TRUE(parent.created);
    CZoCtrl_StateCtrl state;
    ASSERT_TRUE(state.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 40}, &parent, 1));
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 4, true));
    PumpPendingMessages();
    const HWND window = state.GetSafeHwnd();
    // Handles the waiting frame requests and returns how many there were. Paint messages are left
    // alone by the filter, so the window stays in the state of handled but not painted.
    const auto handle = [window] {
        int handled = 0;
        MSG message{};
        // Only the frame requests: no paint is made while the loop asks for nothing else.
        while (PeekMessageW(&message, window, ControlMessage::kStateFrameAdvanced, ControlMessage::kStateFrameAdvanced,
                            PM_REMOVE))
        {
            DispatchMessageW(&message);
            ++handled;
        }
        return handled;
    };
    // The clock is read before the animation starts, so the measured time covers every request
    // that is counted against it.
    const auto begun = std::chrono::steady_clock::now();
    state.StartAnimation(1, 0, 0);
    int handled = 0;
    int frames = 0;
    int last = -1;
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        handled += handle();
        const int frame = state.GetCurrentFrame();
        frames += frame != last ? 1 : 0;
        last = frame;
        return handled >= 1 && frames >= 20;
    }));
    // Picks up a request that came after the last poll. This must be done before the time is read,
    // or a request could be counted without the second that allowed it.
    handled += handle();
    // The cast drops fractions: 2.7 seconds count as 2 and allow 1 + 2 = 3 requests.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begun).count();
    EXPECT_LE(handled, 1 + seconds) << "one request, and one more for each second without a paint";

    EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE)) << "the frame waits for its paint";
    // UpdateWindow sends the paint directly to the window procedure, past the queue. This is the
    // paint the held-back frame was waiting for.
    UpdateWindow(window);
    // The count so far is kept, because the proof is one further request after the paint, whatever
    // number came earlier.
    const int before = handled;
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        handled += handle();
        return handled > before;
    })) << "painted, the next frame is asked for";
    state.StopAnimation();
}

// A frame of an animation drawn on another window repaints its own place there and no other window: a
// whole page repainted every window it holds, one paint message each, twenty times a second, and on a
// busy machine its thread's timers stood still while a button turned.
TEST_F(StateCtrlTest, AFrameDrawnOnItsTargetRepaintsOnlyItsOwnPlaceThere)
{
    if (!ToolkitTest::HasDisplay())
        GTEST_SKIP() << "windows need a display";
    ToolkitTest::CommandParent parent;
    ASSERT_TRUE(parent.created);
    CZoCtrl page;
    ASSERT_TRUE(page.CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, &parent, 1));
    CZoCtrl_Label label;
    // The label lies at 100 to 180 across, well away from the state control at 10 to 50. A repaint
    // limited to the frame's place cannot reach it, while one of the whole page would.
    ASSERT_TRUE(label.Create(L"label", WS_CHILD | WS_VISIBLE, RECT{100, 100, 180, 140}, &page, 2));
    label.SetDrawOnParent(true, &page);
    CZoCtrl_StateCtrl state;
    ASSERT_TRUE(state.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 20, 50, 60}, &page, 3));
    state.SetDrawOnParent(true, &page);
    ASSERT_TRUE(state.SetImage(m_path.c_str(), RECT{}, 4, true));
    PumpPendingMessages();
    for (const HWND window : {parent.GetSafeHwnd(), page.GetSafeHwnd(), label.GetSafeHwnd(), state.GetSafeHwnd()})
        UpdateWindow(window);
    // The page must have nothing left to repaint. An older update area would be merged with the
    // new one, and the rectangle compared below would be too large.
    ASSERT_FALSE(GetUpdateRect(page.GetSafeHwnd(), nullptr, FALSE));
    // Setting the image asked for a repaint that this page, drawing no children, never ends.
    state.SetRedrawPending(false);

    // Sending the request by hand runs the handler at once on this thread, so one frame is tested
    // without an animation thread or any waiting.
    SendMessageW(state.GetSafeHwnd(), ControlMessage::kStateFrameAdvanced, 0, 0);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(page.GetSafeHwnd(), &update, FALSE));
    // The update area is in the page's client coordinates and equals the rectangle the state
    // control was created with.
    EXPECT_EQ((std::vector<LONG>{update.left, update.top, update.right, update.bottom}),
              (std::vector<LONG>{10, 20, 50, 60}));
    EXPECT_FALSE(GetUpdateRect(label.GetSafeHwnd(), nullptr, FALSE)) << "the label was not touched";
}

} // namespace

namespace
{
TEST_F(PictureControlTest, StylesOfTheGrafixStyleFileReachTheControlsThroughTheirOwnOperations)
{
    CZoCtrl_Label title;
    ASSERT_TRUE(title.ApplyStyle(L"LABEL_TITLE"));
    EXPECT_EQ(title.GetFontSize(), 22);
    EXPECT_TRUE(title.IsBold());
    EXPECT_STREQ(title.GetFontFace().GetString(), L"Roboto");
    EXPECT_EQ(title.GetTextColor(), RGB(0x1F, 0x4E, 0x79));
    // The value is DT_NOPREFIX (0x800), DT_SINGLELINE (0x20) and DT_VCENTER (0x4) combined.
    EXPECT_EQ(title.GetTextFormat(), 0x824u);
    EXPECT_TRUE(title.IsTransparent());

    CZoCtrl_Image panel;
    ASSERT_TRUE(panel.ApplyStyle(L"IMAGE_PANEL"));
    EXPECT_EQ(panel.GetDrawMode(), CZoCtrl_Image::kModeStretch);
    EXPECT_EQ(panel.GetImageWidth(), 120) << "the atlas part of the style";
    EXPECT_EQ(panel.GetImageHeight(), 100);
    // An unknown style name is reported by the result, even on a control that has already taken a
    // style.
    EXPECT_FALSE(panel.ApplyStyle(L"NO_SUCH_STYLE"));
}

TEST_F(StateCtrlTest, ItsOwnMouseStateFollowsButtonAndLeave)
{
    REQUIRE_DISPLAY();
    CZoCtrl_StateCtrl state;
    ASSERT_TRUE(state.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 40}, nullptr, 0));
    // The handlers are called directly, so no real pointer is involved. A move with the button
    // down may come from a drag begun elsewhere and must not turn into a hover.
    state.OnMouseMove(MK_LBUTTON, CPoint(1, 1));
    EXPECT_EQ(state.GetOwnState(), CZoCtrl::kStateNormal) << "a move with a button held does nothing";
    state.OnMouseMove(0, CPoint(1, 1));
    EXPECT_EQ(state.GetOwnState(), CZoCtrl::kStateHover);
    state.OnLButtonDown(MK_LBUTTON, CPoint(1, 1));
    EXPECT_EQ(state.GetOwnState(), CZoCtrl::kStatePressed);
    // Releasing the button leaves the pointer over the control, so the state goes back to hover
    // and not to normal.
    state.OnLButtonUp(0, CPoint(1, 1));
    EXPECT_EQ(state.GetOwnState(), CZoCtrl::kStateHover);
    state.OnLButtonDown(MK_LBUTTON, CPoint(1, 1));
    // Leaving while pressed goes straight to normal, without a button-up in between; otherwise the
    // control would stay drawn as pressed after the pointer has gone.
    state.OnMouseLeave(0, 0);
    EXPECT_EQ(state.GetOwnState(), CZoCtrl::kStateNormal);
    EXPECT_EQ(state.GetMouseState(), CZoCtrl::kStateNormal);
}
} // namespace
