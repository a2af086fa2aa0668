// The scroll bar: its range model as pure functions, then the bar itself by
// state, geometry and what it tells its host.
#include "platform/MessagePump.h"
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoScrollBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks scrolling arithmetic on plain values first, then through a real child window. The table
// tests hand ZoScroll a ZoScrollInfo, written as range, minimum, position and page, and compare
// the answer with fixed numbers. The window tests open a 200-pixel-high bar on a popup page, give
// it values and messages, and read back its position, its rectangles and the positions
// CountingHost recorded. Messages are sent, not posted, so each is handled before the next line
// checks its effect. The fixture owns the host, so its list grows through a test until the test
// clears it.
TEST(ScrollModel, TheBarScrollsOnlyWhileThePageLeavesPartOfTheRangeUnseen)
{
    // Scrollable means that the page is smaller than range - minimum: with a minimum of 10, a page
    // of 90 fills 100 - 10 and a page of 89 does not.
    const struct
    {
        ZoScrollInfo info;
        bool forceHidden;
        bool scrollable;
    } cases[] = {
        {{100, 0, 0, 100}, false, false}, {{101, 0, 0, 100}, false, true}, {{101, 0, 0, 100}, true, false},
        {{100, 10, 0, 90}, false, false}, {{100, 10, 0, 89}, false, true}, {{1, 0, 0, 1}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoScroll::IsScrollable(c.info, c.forceHidden), c.scrollable) << c.info.range << "/" << c.info.page;
}

TEST(ScrollModel, LinesStopAtTheLastPageAndAtTheMinimum)
{
    // The last position is range - page, here 100 - 20 = 80. Going down, 70 + 10 reaches it, while
    // 80 and even 95, already past it, report no move instead of being pulled back. Going up, 12 -
    // 5 = 7 is held at the minimum 10. A step of 0 is no move in either direction.
    const struct
    {
        bool down;
        ZoScrollInfo info;
        int n;
        bool moves;
        int position;
    } cases[] = {
        {true, {100, 0, 95, 20}, 10, false, 0},  {true, {100, 0, 70, 20}, 10, true, 80},
        {true, {100, 0, 60, 20}, 10, true, 70},  {true, {100, 0, 60, 20}, 0, false, 0},
        {true, {100, 0, 80, 20}, 1, false, 0},   {false, {100, 0, 3, 20}, 5, true, 0},
        {false, {100, 0, 0, 20}, 5, false, 0},   {false, {100, 0, 40, 20}, 0, false, 0},
        {false, {100, 10, 12, 20}, 5, true, 10}, {false, {100, 0, 40, 20}, 15, true, 25},
    };
    for (const auto& c : cases)
    {
        int position = -1;
        const bool moved =
            c.down ? ZoScroll::LineDown(c.info, c.n, &position) : ZoScroll::LineUp(c.info, c.n, &position);
        EXPECT_EQ(moved, c.moves) << c.down << " " << c.info.position << " by " << c.n;
        // In rows without a move the table's position is only a filler, so it is not compared.
        if (moved && c.moves)
        {
            EXPECT_EQ(position, c.position) << c.down << " " << c.info.position << " by " << c.n;
        }
    }
}

TEST(ScrollModel, AShrunkRangePullsThePositionBackOnlyWhenClamping)
{
    // The position goes back by as much as the range lost, not to the last page: 200 to 120 loses
    // 80, so 150 becomes 70, although 120 - 20 = 100 would still fit. The minimum bounds the
    // result: 100 - 80 = 20 becomes 30. A range that grew or stayed the same moves nothing.
    const struct
    {
        UINT oldRange;
        ZoScrollInfo info;
        bool clamp;
        bool moves;
        int position;
    } cases[] = {
        {200, {120, 0, 150, 20}, true, true, 70},  {200, {120, 0, 150, 20}, false, false, 0},
        {200, {120, 0, 0, 20}, true, false, 0},    {120, {200, 0, 150, 20}, true, false, 0},
        {200, {120, 30, 100, 20}, true, true, 30}, {200, {200, 0, 150, 20}, true, false, 0},
    };
    for (const auto& c : cases)
    {
        int position = -1;
        EXPECT_EQ(ZoScroll::ClampAfterShrink(c.oldRange, c.info, c.clamp, &position), c.moves) << c.oldRange;
        if (c.moves)
        {
            EXPECT_EQ(position, c.position) << c.oldRange;
        }
    }
}

TEST(ScrollModel, TheTrackLiesBetweenTheArrowsAndTheThumbKeepsItsImageHeight)
{
    const ZoScrollArrow none;
    // The second number is the arrow's height, the third its overlap. Two arrows of 22 leave 200 -
    // 44 = 156 pixels starting at 22; with an overlap of 4 each it is 200 - 36 = 164 starting at
    // 18. A height of -1 takes nothing from the bar.
    const ZoScrollArrow arrow22{true, 22, 0};
    const ZoScrollArrow overlapping{true, 22, 4};
    const ZoScrollArrow failed{true, -1, 0};
    // The expected track is length, start and thumb length. The proportional thumb is 200 x 50 /
    // 1000 = 10; an image of 30 is taller, so it sets the thumb and its height comes off the
    // track, leaving 170. With a page of 500 the proportional 100 exceeds the image, and the track
    // keeps its full 200.
    const struct
    {
        int barHeight;
        ZoScrollArrow up;
        ZoScrollArrow down;
        ZoScrollInfo info;
        int thumbImageHeight;
        ZoScrollTrack track;
    } cases[] = {
        {200, none, none, {1000, 0, 0, 50}, 30, {170, 0, 30}},
        {200, none, none, {1000, 0, 0, 50}, 0, {200, 0, 10}},
        {200, none, none, {1000, 0, 0, 500}, 30, {200, 0, 100}},
        {200, arrow22, arrow22, {100, 0, 0, 50}, 0, {156, 22, 78}},
        {200, overlapping, overlapping, {100, 0, 0, 50}, 0, {164, 18, 82}},
        {200, failed, failed, {100, 0, 0, 50}, 0, {200, 0, 100}},
        {200, none, none, {100, 100, 0, 50}, 0, {200, 0, 200}},
        {200, none, none, {300, 0, 0, 100}, 0, {200, 0, 67}},
    };
    for (const auto& c : cases)
    {
        // Where range equals minimum there is no span to divide by, and the thumb fills the track.
        const ZoScrollTrack track = ZoScroll::ComputeTrack(c.barHeight, c.up, c.down, c.info, c.thumbImageHeight);
        EXPECT_EQ(track.trackLength, c.track.trackLength) << c.info.page << " " << c.up.overlap;
        EXPECT_EQ(track.trackStart, c.track.trackStart) << c.info.page << " " << c.up.overlap;
        EXPECT_EQ(track.thumbLength, c.track.thumbLength) << c.info.page << " " << c.up.overlap;
    }
}

TEST(ScrollModel, ThumbDragAndWheelScaleToLines)
{
    EXPECT_EQ(ZoScroll::ThumbOffset({1000, 0, 50, 50}, 170), 9);
    EXPECT_EQ(ZoScroll::ThumbOffset({1000, 0, 0, 50}, 170), 0);
    EXPECT_EQ(ZoScroll::ThumbOffset({100, 100, 50, 50}, 170), 0) << "an empty span places nothing";

    // Lines are pixels x range / track: 34 x 1000 / 170 = 200. One pixel is 5.88 lines and gives
    // 5, and -1 gives -5, so the fraction is cut toward zero both ways. The track is unsigned, so
    // a negative distance must stay signed in the calculation. A track of 0 gives 0 instead of
    // dividing by it.
    const struct
    {
        int d;
        UINT track;
        int lines;
    } drags[] = {{34, 170, 200}, {-34, 170, -200}, {1, 170, 5}, {-1, 170, -5}, {0, 170, 0}, {10, 0, 0}};
    for (const auto& c : drags)
        EXPECT_EQ(ZoScroll::DragLines({1000, 0, 0, 50}, c.d, c.track), c.lines) << c.d;

    // A notch is 120, and a negative delta moves down. The rows fit floor(-delta / 120) x step, so
    // half notches are not symmetric: -60 gives 0 notches, while +60 gives -1 and with step 2
    // moves -2.
    const struct
    {
        int delta;
        int step;
        int lines;
    } wheels[] = {{-240, 6, 12}, {-60, 6, 0}, {-120, 1, 1}, {120, 3, -3}, {60, 2, -2}, {-240, 0, 0}};
    for (const auto& c : wheels)
        EXPECT_EQ(ZoScroll::WheelLines(c.delta, c.step), c.lines) << c.delta << " x " << c.step;
}

class CountingHost : public IZoCtrl_ScrollBarHost
{
  public:
    // Reads the position back from the bar, so it records the new value only if the bar stores it
    // before calling.
    void OnScroll(CZoCtrl_ScrollBar* bar) override { positions.push_back(bar->GetScrollInfo().position); }
    std::vector<int> positions;
};

class LayoutCountingBar : public CZoCtrl_ScrollBar
{
  public:
    void Layout() override
    {
        // Counts first and then runs the real layout, so the bar under test behaves as usual.
        ++layouts;
        CZoCtrl_ScrollBar::Layout();
    }
    int layouts = 0;
};

// A visible window for the bar, a 12 x 30 thumb and a 16 x 88 arrow strip (four 22-pixel states).
class ScrollBarTest : public ToolkitTest::SharedResources
{
  protected:
    void SetUp() override
    {
        ToolkitTest::SharedResources::SetUp();
        // Without a display m_created stays false and Open refuses, which is why the window tests
        // begin with REQUIRE_DISPLAY.
        if (!ToolkitTest::HasDisplay())
            return;
        ToolkitTest::WritePng(m_thumb, 12, 30, std::vector<Gdiplus::ARGB>(12 * 30, 0xFF2060A0));
        ToolkitTest::WritePng(m_arrows, 16, 88, std::vector<Gdiplus::ARGB>(16 * 88, 0xFF808080));
        m_created = m_page.CreateControl(WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 400}, nullptr, 0);
    }

    // The bar is created without WS_VISIBLE, so it appears only once SetScrollInfo finds something
    // to scroll. Its window is 16 x 200, the source of the 200 in the expected numbers.
    bool Open(CZoCtrl_ScrollBar& bar, bool withArrows)
    {
        if (!m_created || !bar.Create(&m_host, L"", WS_CHILD, RECT{10, 10, 26, 210}, &m_page, 7))
            return false;
        if (!bar.SetThumbImage(m_thumb.c_str(), RECT{2, 2, 2, 2}, RECT{}))
            return false;
        return !withArrows || (bar.SetUpButtonImages(m_arrows.c_str(), RECT{}, 0) &&
                               bar.SetDownButtonImages(m_arrows.c_str(), RECT{}, 0));
    }

    static void Send(CZoCtrl_ScrollBar& bar, UINT message, WPARAM wParam, int x, int y)
    {
        ::SendMessageW(bar.GetSafeHwnd(), message, wParam, MAKELPARAM(x, y));
    }

    static void Click(CZoCtrl_ScrollBar& bar, int x, int y)
    {
        Send(bar, WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Send(bar, WM_LBUTTONUP, 0, x, y);
    }

    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // initialisers call m_folder.
    TestSupport::SandboxFolder m_folder;
    std::wstring m_thumb = m_folder.Path(L"thumb.png");
    std::wstring m_arrows = m_folder.Path(L"arrows.png");
    CZoCtrl m_page;
    bool m_created = false;
    CountingHost m_host;
};

TEST_F(ScrollBarTest, ItShowsOnlyWhileItCanScrollAndSkipsIdenticalValues)
{
    REQUIRE_DISPLAY();
    LayoutCountingBar bar;
    ASSERT_TRUE(Open(bar, false));
    bar.SetScrollInfo({100, 0, 0, 100}, true);
    EXPECT_FALSE(bar.IsScrollable());
    EXPECT_FALSE(bar.IsWindowVisible());
    bar.SetScrollInfo({101, 0, 0, 100}, true);
    EXPECT_TRUE(bar.IsScrollable());
    EXPECT_TRUE(bar.IsWindowVisible());

    bar.SetForceHidden(true);
    EXPECT_TRUE(bar.IsWindowVisible()) << "the flag waits for the next change";
    // Any changed value makes the bar look at the flag again. The page goes from 50 to 60 below
    // for the same reason, since an identical set would be skipped.
    bar.SetScrollInfo({1000, 0, 0, 50}, true);
    EXPECT_FALSE(bar.IsWindowVisible());
    bar.SetForceHidden(false);
    bar.SetScrollInfo({1000, 0, 0, 60}, true);
    EXPECT_TRUE(bar.IsWindowVisible());

    const int layouts = bar.layouts;
    bar.SetScrollInfo({1000, 0, 0, 60}, true);
    EXPECT_EQ(bar.layouts, layouts);
    // Showing, hiding and new ranges are no scrolling as long as the position holds.
    EXPECT_TRUE(m_host.positions.empty());

    // A null host is allowed: the bar moves and has nobody to tell.
    CZoCtrl_ScrollBar hostless;
    ASSERT_TRUE(hostless.Create(nullptr, L"", WS_CHILD, RECT{30, 10, 46, 210}, &m_page, 8));
    hostless.SetScrollInfo({1000, 0, 0, 60}, true);
    hostless.LineDown(10);
    EXPECT_EQ(hostless.GetScrollInfo().position, 10);
}

TEST_F(ScrollBarTest, AShrunkRangeClampsThePositionAndTellsTheHostOnce)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ScrollBar clamped;
    ASSERT_TRUE(Open(clamped, false));
    clamped.SetScrollInfo({200, 0, 150, 20}, true);
    EXPECT_TRUE(m_host.positions.empty());
    // The range loses 80, so 150 becomes 70, and the host hears of it although no user scrolled.
    clamped.SetScrollInfo({120, 0, 150, 20}, true);
    EXPECT_EQ(clamped.GetScrollInfo().position, 70);
    EXPECT_EQ(m_host.positions, std::vector<int>{70});

    CZoCtrl_ScrollBar unclamped;
    ASSERT_TRUE(Open(unclamped, false));
    unclamped.SetScrollInfo({200, 0, 150, 20}, false);
    unclamped.SetScrollInfo({120, 0, 150, 20}, false);
    EXPECT_EQ(unclamped.GetScrollInfo().position, 150);
    // Both bars share m_host, so the one entry is still the clamped bar's.
    EXPECT_EQ(m_host.positions.size(), 1u);
}

TEST_F(ScrollBarTest, TheThumbKeepsItsImageHeightAndFollowsThePosition)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ScrollBar bar;
    ASSERT_TRUE(Open(bar, false));
    EXPECT_EQ(bar.GetBarWidth(), 12);
    bar.SetScrollInfo({1000, 0, 0, 50}, true);
    EXPECT_EQ(bar.GetTrack().trackLength, 170u);
    EXPECT_EQ(bar.GetTrack().thumbLength, 30u);
    RECT thumb = bar.GetThumbRect();
    EXPECT_EQ(thumb.top, 0);
    EXPECT_EQ(thumb.bottom, 30);
    EXPECT_EQ(thumb.right - thumb.left, 12);

    // 950 is the last position, 1000 - 50. The thumb's top is 950 x 170 / 1000 = 161.5, rounded up
    // to 162, so the thumb ends at 192 in a bar of 200.
    bar.LineDown(950);
    thumb = bar.GetThumbRect();
    EXPECT_EQ(thumb.top, 162);
    EXPECT_EQ(thumb.bottom, 192);
    EXPECT_EQ(m_host.positions, std::vector<int>{950});
    bar.LineUp(1000);
    bar.LineUp(5);
    EXPECT_EQ(m_host.positions, (std::vector<int>{950, 0})) << "at 0 nothing moves and the host is not told";
}

TEST_F(ScrollBarTest, ClicksBesideTheThumbPageAndADragMovesWithTheCursor)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ScrollBar bar;
    ASSERT_TRUE(Open(bar, false));
    bar.SetScrollInfo({1000, 0, 0, 50}, true);

    // The thumb covers 0 to 30, so y 100 lies below it and pages down by 50; its top becomes 8.5
    // rounded up, 9. That puts y 3 above the thumb for the click that pages back.
    Send(bar, WM_LBUTTONDOWN, MK_LBUTTON, 5, 100);
    EXPECT_EQ(bar.GetScrollInfo().position, 50);
    EXPECT_EQ(bar.GetThumbRect().top, 9);
    Send(bar, WM_LBUTTONUP, 0, 5, 100);
    EXPECT_EQ(m_host.positions, (std::vector<int>{50, 50})) << "the release tells the host even without a move";
    Click(bar, 5, 3);
    EXPECT_EQ(bar.GetScrollInfo().position, 0);

    m_host.positions.clear();
    Send(bar, WM_LBUTTONDOWN, MK_LBUTTON, 5, 10);
    EXPECT_TRUE(bar.IsDragging());
    EXPECT_EQ(bar.GetScrollInfo().position, 0) << "a press on the thumb starts a drag only";
    // The real cursor is put at the point the message names, so both sources agree on 44, which is
    // 34 below the press at 10.
    POINT cursor{5, 44};
    ::ClientToScreen(bar.GetSafeHwnd(), &cursor);
    ASSERT_TRUE(::SetCursorPos(cursor.x, cursor.y));
    Send(bar, WM_MOUSEMOVE, MK_LBUTTON, 5, 44);
    EXPECT_EQ(bar.GetScrollInfo().position, 200) << "34 of 170 track pixels";
    Send(bar, WM_LBUTTONUP, 0, 5, 44);
    EXPECT_FALSE(bar.IsDragging());
    // One entry comes from the move and one from the release.
    EXPECT_EQ(m_host.positions, (std::vector<int>{200, 200}));
}

TEST_F(ScrollBarTest, ArrowsWheelAndScrollMessagesMoveByTheirSteps)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ScrollBar bar;
    ASSERT_TRUE(Open(bar, true));
    bar.SetScrollInfo({100, 0, 10, 20}, true);
    EXPECT_EQ(bar.GetBarWidth(), 12);
    const RECT up = bar.GetUpButtonRect();
    const RECT down = bar.GetDownButtonRect();
    EXPECT_EQ(up.top, 0);
    EXPECT_EQ(up.bottom, 22);
    EXPECT_EQ(down.top, 178);
    EXPECT_EQ(down.bottom, 200);
    EXPECT_EQ(bar.GetTrack().trackLength, 156u);
    EXPECT_EQ(bar.GetThumbRect().top, 22 + 16) << "ceil(10 / 100 x 156) below the up arrow";

    bar.SetLineStep(3);
    // y 190 lies in the down arrow (178 to 200) and y 5 in the up arrow (0 to 22), so the position
    // goes 10, 13, 10.
    Click(bar, 5, 190);
    EXPECT_EQ(bar.GetScrollInfo().position, 13);
    Click(bar, 5, 5);
    EXPECT_EQ(bar.GetScrollInfo().position, 10);
    ::SendMessageW(bar.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CZoCtrl_ScrollBar::kDownButtonId, 1), 0);
    // The command carried notification code 1, whereas a click arrives as BN_CLICKED, which is 0.
    EXPECT_EQ(bar.GetScrollInfo().position, 10) << "only a click moves";

    bar.SetLineStep(6);
    // The cast keeps the bits of -240 in the high word, which has to be read back as signed. Two
    // notches of 6 lines take 10 to 22; the half notch after it adds nothing.
    Send(bar, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0, 0);
    EXPECT_EQ(bar.GetScrollInfo().position, 22);
    Send(bar, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0, 0);
    EXPECT_EQ(bar.GetScrollInfo().position, 22);

    // The rows run in order, each from the position the one before left, starting at 22. A page is
    // 20 and the bottom is 100 - 20 = 80. The two thumb codes take the position from the high
    // word, and SB_LINEDOWN with 0 there leaves 30 as it was.
    const struct
    {
        WORD code;
        WORD requested;
        int position;
    } scrolls[] = {{SB_PAGEDOWN, 0, 42},    {SB_PAGEUP, 0, 22},         {SB_BOTTOM, 0, 80},  {SB_TOP, 0, 0},
                   {SB_THUMBTRACK, 55, 55}, {SB_THUMBPOSITION, 30, 30}, {SB_LINEDOWN, 0, 30}};
    for (const auto& c : scrolls)
    {
        ::SendMessageW(bar.GetSafeHwnd(), WM_VSCROLL, MAKEWPARAM(c.code, c.requested), 0);
        EXPECT_EQ(bar.GetScrollInfo().position, c.position) << c.code;
    }
}
} // namespace

namespace
{
TEST_F(ScrollBarTest, ItPaintsItsArrowsAndThumbWhereTheyAreLaidOut)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ScrollBar bar;
    ASSERT_TRUE(Open(bar, true));
    bar.SetScrollInfo({100, 0, 0, 20}, true);
    // The canvas has the size of the bar's window, so its rows are the bar's own y values: 0 and
    // 199 are the outer rows of the arrows, and 177 is the last row above the down arrow, where
    // the white ground must show through.
    const ToolkitTest::Canvas canvas(16, 200, RGB(255, 255, 255));
    bar.DrawTo(canvas.Dc(), 1.0f);
    EXPECT_EQ(canvas.At(5, 0), RGB(128, 128, 128));
    EXPECT_EQ(canvas.At(5, 199), RGB(128, 128, 128));
    EXPECT_EQ(canvas.At(5, 22), RGB(0x20, 0x60, 0xA0)) << "the thumb starts below the up arrow";
    EXPECT_EQ(canvas.At(5, 177), RGB(255, 255, 255));
}
} // namespace
