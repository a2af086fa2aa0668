// The progress bar: positions and their limits, the smooth walk on its own
// thread, and where the images or the fills land.
#include "platform/MessagePump.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using ToolkitTest::Canvas;
using ProgressBarTest = ToolkitTest::SharedResources;
// The canvas is white, a colour that neither the images nor the fills use, so an untouched pixel
// can be told from a painted one.
constexpr COLORREF kFill = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A visible top-level bar that keeps every value its smooth walk posted.
class RecordingBar : public CZoCtrl_ProgressBar
{
  public:
    // Opens the bar without parent or border, so the given width and height are also its client
    // size.
    bool Open(int width, int height)
    {
        return Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, width, height}, nullptr, 0);
    }
    // Filled by the window procedure, on the thread that pumps the messages. The test reads it on
    // that same thread, so it needs no lock.
    std::vector<int> posted;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Both walk messages carry the value in wParam. It is noted before the base class handles
        // the message, so the bar behaves as it would without the recording.
        if (message == kSmoothStep || message == kSmoothSettled)
            posted.push_back(static_cast<int>(wParam));
        return CZoCtrl_ProgressBar::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ProgressBarTest, PositionsAreHeldBetweenZeroAndTheRange)
{
    CZoCtrl_ProgressBar bar;
    // The second argument asks for the smooth walk, the third keeps the marker. With both false
    // the position and the marker jump at once: -5 becomes 0, and 250 becomes 100, the range a new
    // bar starts with.
    bar.SetPos(-5, false, false);
    EXPECT_EQ(bar.GetShownPos(), 0.0);
    bar.SetPos(250, false, false);
    EXPECT_EQ(bar.GetShownPos(), 100.0);
    EXPECT_EQ(bar.GetMarkerPos(), 100.0);

    bar.SetPos(30, false, true);
    EXPECT_EQ(bar.GetShownPos(), 30.0);
    EXPECT_EQ(bar.GetMarkerPos(), 100.0) << "a kept marker stays";

    // SetPosRoundedUp goes up to the next whole number, so even 0.2 shows as 1. Negative input
    // ends at 0.
    const struct
    {
        double in;
        double shown;
    } rounded[] = {{0.2, 1}, {0.0, 0}, {1.0, 1}, {1.01, 2}, {41.5, 42}, {-0.5, 0}, {-3.0, 0}};
    for (const auto& c : rounded)
    {
        bar.SetPosRoundedUp(c.in, false, false);
        EXPECT_EQ(bar.GetShownPos(), c.shown) << c.in;
    }

    // SetPos differs from the function above below 1: 0.5 and 0.99 show 0, so the first step
    // appears when a full 1 is reached. From there on it rounds up as well, 57.9 to 58.
    // Not-a-number counts as 0, and a huge value is held at the range.
    const struct
    {
        double in;
        double shown;
    } real[] = {{0.5, 0}, {0.99, 0}, {1.0, 1}, {1.01, 2}, {57.9, 58}, {-2.5, 0}, {std::nan(""), 0}, {1e12, 100}};
    for (const auto& c : real)
    {
        bar.SetPos(c.in, false, false);
        EXPECT_EQ(bar.GetShownPos(), c.shown) << c.in;
    }

    // The position is set to 80 first so that the new range of 50 lies below it and has something
    // to pull down.
    bar.SetPos(80, false, false);
    bar.SetRange(0);
    EXPECT_EQ(bar.GetRange(), 100.0) << "a range of 0 is ignored";
    bar.SetRange(50);
    EXPECT_EQ(bar.GetRange(), 50.0);
    EXPECT_EQ(bar.GetShownPos(), 50.0) << "a range below the target pulls every position down";
    EXPECT_EQ(bar.GetTargetPos(), 50.0);
    EXPECT_EQ(bar.GetMarkerPos(), 50.0);
    bar.SetRange(200);
    EXPECT_EQ(bar.GetShownPos(), 50.0) << "a wider range keeps the position";
}

TEST_F(ProgressBarTest, ASmoothChangePassesEveryWholeValueThenPostsNothing)
{
    REQUIRE_DISPLAY();
    // Held by pointer so that the test can destroy the bar at a chosen moment, while its thread is
    // still there.
    auto bar = std::make_unique<RecordingBar>();
    ASSERT_TRUE(bar->Open(100, 10));
    bar->SetPos(50, true, false);
    EXPECT_EQ(bar->GetTargetPos(), 50.0);
    // The walk reports by posted messages, so each poll has to pump the queue before it looks at
    // the recorded values.
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        PumpPendingMessages();
        return !bar->posted.empty() && bar->posted.back() == 50;
    }));
    // The whole list is compared: a skipped, repeated or misplaced value fails. It starts at 1
    // because the bar already stands at 0.
    std::vector<int> expected;
    for (int value = 1; value <= 50; ++value)
        expected.push_back(value);
    EXPECT_EQ(bar->posted, expected);
    EXPECT_EQ(bar->GetShownPos(), 50.0);
    EXPECT_EQ(bar->GetMarkerPos(), 50.0);

    // Idle: the thread waits and asks for no repaint.
    bar->posted.clear();
    // Pumping goes on for 200 milliseconds so that a stray message would be delivered and
    // recorded, not left unseen in the queue.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < end)
    {
        PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(bar->posted.empty());

    // Down again with the marker kept, then destroyed while its thread runs.
    bar->SetPos(45, true, true);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return bar->GetShownPos() == 45.0; }));
    EXPECT_EQ(bar->GetMarkerPos(), 50.0);
    bar.reset();
}

// Both images have the same size, red for the background and green for the bar, so the colour of a
// pixel tells which of the two was drawn there.
class ProgressBarPaintTest : public ProgressBarTest
{
  protected:
    void SetUp() override
    {
        ProgressBarTest::SetUp();
        ToolkitTest::WritePng(m_back, 200, 10, std::vector<Gdiplus::ARGB>(200 * 10, 0xFFFF0000));
        ToolkitTest::WritePng(m_front, 200, 10, std::vector<Gdiplus::ARGB>(200 * 10, 0xFF00FF00));
    }
    TestSupport::SandboxFolder m_folder;
    std::wstring m_back = m_folder.Path(L"back.png");
    std::wstring m_front = m_folder.Path(L"bar.png");
};

TEST_F(ProgressBarPaintTest, ImagesAreCentredAndTheBarIsRevealedFromTheLeft)
{
    REQUIRE_DISPLAY();
    RecordingBar bar;
    ASSERT_TRUE(bar.Open(240, 20));
    EXPECT_EQ(bar.GetPreferredWidth(), -1);
    // 2 is not a valid image slot, and the next call names a file that does not exist. Both are
    // refused, and the valid images can still be set afterwards.
    EXPECT_FALSE(bar.SetImage(2, m_back.c_str(), RECT{}));
    EXPECT_FALSE(bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, m_folder.Path(L"none.png").c_str(), RECT{}));
    ASSERT_TRUE(bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, m_back.c_str(), RECT{}));
    // The preferred size comes from the background image alone; before it is set the width is -1.
    EXPECT_EQ(bar.GetPreferredWidth(), 200);
    EXPECT_EQ(bar.GetPreferredHeight(), 10);
    ASSERT_TRUE(bar.SetImage(CZoCtrl_ProgressBar::kImageBar, m_front.c_str(), RECT{}));
    bar.SetPos(25, false, false);

    const Canvas canvas(240, 20, kFill);
    // The images leave (240 - 200) / 2 = 20 columns at each side and (20 - 10) / 2 = 5 rows above
    // and below. The right and bottom edges of the changed area are exclusive, so the last painted
    // pixel is at 219, 14.
    bar.PaintContent(canvas.Dc(), RECT{0, 0, 240, 20}, 1.0f);
    const RECT changed = canvas.Changed();
    EXPECT_EQ(changed.left, 20);
    EXPECT_EQ(changed.top, 5);
    EXPECT_EQ(changed.right, 220);
    EXPECT_EQ(changed.bottom, 15);
    // At 25 of 100 the bar image is revealed for 50 of its 200 pixels, counted from the image's
    // left edge and not from the control's: columns 20 to 69 are green, and red starts at 70.
    EXPECT_EQ(canvas.At(20, 5), kGreen);
    EXPECT_EQ(canvas.At(69, 14), kGreen);
    EXPECT_EQ(canvas.At(70, 5), kRed);
    EXPECT_EQ(canvas.At(219, 14), kRed);
}

TEST_F(ProgressBarPaintTest, WithoutBothImagesTheBarIsTwoFills)
{
    REQUIRE_DISPLAY();
    RecordingBar bar;
    ASSERT_TRUE(bar.Open(240, 20));
    // With the background alone the image is not drawn at all, which the colours at the corners
    // show.
    ASSERT_TRUE(bar.SetImage(CZoCtrl_ProgressBar::kImageBackground, m_back.c_str(), RECT{}));
    // The first colour is the one for the rest of the bar, the second the one for the part already
    // done.
    bar.SetBarColors(RGB(0, 0, 255), RGB(255, 255, 0));
    bar.SetPos(25, false, false);
    const Canvas canvas(240, 20, kFill);
    bar.PaintContent(canvas.Dc(), RECT{0, 0, 240, 20}, 1.0f);
    // The fills cover the whole control, without the margins the images have. A quarter of 240 is
    // 60, so columns 0 to 59 are yellow and blue starts at 60.
    EXPECT_EQ(canvas.At(0, 0), RGB(255, 255, 0));
    EXPECT_EQ(canvas.At(59, 19), RGB(255, 255, 0));
    EXPECT_EQ(canvas.At(60, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(239, 19), RGB(0, 0, 255));
}
} // namespace
