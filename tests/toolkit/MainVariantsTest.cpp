// What the main program adds to the toolkit: combined and captured pictures,
// the control's own draw offset, and the logger calls without a logger.
#include "foundation/identity/LoggerBinding.h"
#include "platform/MessagePump.h"
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/images/ZoImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using VariantsTest = ToolkitTest::SharedResources;

// The ARGB pixel at (x, y), counted from the top.
Gdiplus::ARGB PixelAt(const CZoImage& image, int x, int y)
{
    Gdiplus::Color color;
    // Reads the GDI+ bitmap itself and not the separate pixel copy that GetBits returns, so a test
    // has to check that copy on its own.
    image.GetBitmap()->GetPixel(x, y, &color);
    return color.GetValue();
}

TEST_F(VariantsTest, AppendingPutsTheOtherPictureOnTheChosenSide)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring red = folder.Path(L"red.png");
    const std::wstring blue = folder.Path(L"blue.png");
    // The two pictures differ in width and in height, so a mixed-up side or a wrong maximum shows
    // in the size of the result.
    ToolkitTest::WritePng(red, 4, 3, std::vector<Gdiplus::ARGB>(4 * 3, 0xFFFF0000));
    ToolkitTest::WritePng(blue, 2, 5, std::vector<Gdiplus::ARGB>(2 * 5, 0xFF0000FF));
    const CZoImage other(blue.c_str());
    ASSERT_FALSE(other.IsEmpty());

    const struct
    {
        // 0 puts the other picture on the left, 1 on the right, 2 on top and 3 below. Side by
        // side, the widths add up to 4 + 2 = 6 and the larger height, 5, holds; stacked, the size
        // is 4 by 3 + 5 = 8.
        int side;
        int width;
        int height;
        POINT redAt;
        // Each point is the top left corner of its picture in the result, so an offset that is too
        // large by one pixel is caught.
        POINT blueAt;
    } cases[] = {
        {0, 6, 5, {2, 0}, {0, 0}},
        {1, 6, 5, {0, 0}, {4, 0}},
        {2, 4, 8, {0, 5}, {0, 0}},
        {3, 4, 8, {0, 0}, {0, 3}},
    };
    for (const auto& c : cases)
    {
        // Loaded again for each case, because Append changes the picture it is called on.
        CZoImage own(red.c_str());
        ASSERT_TRUE(own.Append(other, c.side)) << c.side;
        EXPECT_EQ(own.GetWidth(), c.width) << c.side;
        EXPECT_EQ(own.GetHeight(), c.height) << c.side;
        EXPECT_EQ(PixelAt(own, c.redAt.x, c.redAt.y), 0xFFFF0000u) << c.side;
        EXPECT_EQ(PixelAt(own, c.blueAt.x, c.blueAt.y), 0xFF0000FFu) << c.side;
        EXPECT_NE(own.GetBits(), nullptr) << "the pixel copy is rebuilt";
    }

    CZoImage own(red.c_str());
    // The sides end at 3. A refused call must not have touched the picture, which the width of 4
    // below confirms.
    EXPECT_FALSE(own.Append(other, 4));
    EXPECT_FALSE(own.Append(CZoImage(), 1)) << "an empty other picture";
    EXPECT_EQ(own.GetWidth(), 4) << "a refused append leaves the picture";

    CZoImage empty;
    // The offset becomes clear space in front: 3 + 2 = 5 wide and 1 + 5 = 6 high. The corner at
    // (0, 0) belongs to neither picture and must have alpha 0.
    ASSERT_TRUE(empty.Combine(other, 3, 1, 0, 0)) << "an empty own picture takes the other alone";
    EXPECT_EQ(empty.GetWidth(), 5);
    EXPECT_EQ(empty.GetHeight(), 6);
    EXPECT_EQ(PixelAt(empty, 0, 0), 0u) << "outside both pictures stays clear";
}

TEST_F(VariantsTest, ACaptureOfAOneColourWindowGivesThatColour)
{
    REQUIRE_DISPLAY();
    CZoCtrl window;
    window.SetTransparent(false);
    // 30, 160 and 90 are 1E, A0 and 5A in hex, which gives the opaque pixel FF1EA05A expected
    // below.
    window.SetBackgroundColor(RGB(30, 160, 90));
    ASSERT_TRUE(window.CreateControl(WS_POPUP | WS_VISIBLE, RECT{40, 40, 140, 100}, nullptr, 0));
    ::SetWindowPos(window.GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::UpdateWindow(window.GetSafeHwnd());
    // A capture reads what is on the screen, so the window has to be on top and its paint messages
    // handled before the pictures are taken.
    PumpPendingMessages();

    const CZoImage client(&window, true);
    ASSERT_FALSE(client.IsEmpty());
    EXPECT_EQ(client.GetWidth(), 100);
    EXPECT_EQ(client.GetHeight(), 60);
    EXPECT_EQ(PixelAt(client, 50, 30), 0xFF1EA05Au);

    CZoImage area;
    // The values are left, top, right and bottom in screen coordinates, 10 by 5 pixels inside the
    // window, which covers 40 to 140 and 40 to 100. Pixel (9, 4) is the last one of the area.
    area.CaptureScreen(60, 50, 70, 55);
    ASSERT_EQ(area.GetWidth(), 10);
    EXPECT_EQ(PixelAt(area, 9, 4), 0xFF1EA05Au);
    // Left equals right, so there is nothing to capture; the picture taken before must be dropped
    // and not kept.
    area.CaptureScreen(10, 10, 10, 20);
    EXPECT_TRUE(area.IsEmpty()) << "an empty area";

    // Without a window the capture covers the primary screen.
    const CZoImage desktop(nullptr, false);
    EXPECT_EQ(desktop.GetWidth(), GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(VariantsTest, AControlUsesItsOwnDrawOffsetOnlyWhenOneValueIsSet)
{
    REQUIRE_DISPLAY();
    CZoCtrl parent;
    ASSERT_TRUE(parent.CreateControl(WS_POPUP, RECT{0, 0, 100, 100}, nullptr, 0));
    parent.SetDrawOffset(5, 6, 7, 8);
    CZoCtrl child;
    ASSERT_TRUE(child.CreateControl(WS_CHILD, RECT{0, 0, 10, 10}, &parent, 1));

    // Four zeros mean that the child has no offset of its own and uses the parent's. One value
    // other than zero, even a negative one, makes all four its own: with only the bottom set to 1,
    // the other three are 0 and not the parent's 5, 6 and 7.
    const struct
    {
        RECT set;
        RECT used;
    } cases[] = {
        {{0, 0, 0, 0}, {5, 6, 7, 8}},
        {{0, 0, 0, 1}, {0, 0, 0, 1}},
        {{-2, 0, 0, 0}, {-2, 0, 0, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        child.SetDrawOffset(c.set.left, c.set.top, c.set.right, c.set.bottom);
        const RECT used = child.GetDrawOffset();
        EXPECT_TRUE(EqualRect(&used, &c.used)) << c.set.left << "," << c.set.top << "," << c.set.bottom;
    }
}

class NoHost : public IRuVizuvaHost
{
  public:
    void OnLoggerEntry(const RuVizuvaEntry*) override { ++calls; }
    int calls = 0;
};

TEST(LoggerCalls, DoNothingWhileNoLoggerIsBound)
{
    // The rest only has meaning while no logger is bound, so the test stops here if one is.
    ASSERT_FALSE(IsLoggerBound());
    NoHost host;
    LoggerSetHost(&host);
    // Both a usual index and a negative one must give null, not reach for a missing logger.
    EXPECT_EQ(LoggerGetEntry(0), nullptr);
    EXPECT_EQ(LoggerGetEntry(-1), nullptr);
    // The host is a local object, so it is taken off again before it goes out of scope.
    LoggerSetHost(nullptr);
    EXPECT_EQ(host.calls, 0);
}
} // namespace
