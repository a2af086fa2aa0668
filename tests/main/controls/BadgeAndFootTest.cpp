// The result badge and the foot bar in windows under the display, with their
// pure parts (badge state and shape, the text's top) headless.
#include "main/controls/badge/ResultCtrl.h"
#include "main/controls/foot/AltivoFootCtrl.h"

#include "platform/MessagePump.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using ControlsTest = ToolkitTest::SharedResources;
using ResultBadge::Kind;

// A visible page the controls stand on.
class Page
{
  public:
    // A constructor cannot hold a fatal assertion, so the outcome of creating the popup is kept in
    // created, and a test asserts it before it puts a control on the page.
    Page() { created = window.CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 120}, nullptr, 0); }
    CZoCtrl window;
    bool created = false;
};

// The text counts beside the level: 0.0 with "2" is yellow, 0.0 without text is green. A level of
// -1 is yellow and shows a question mark in place of the text that came with it.
TEST(ResultBadgeRules, StatesAndShapes)
{
    // NaN compares false with every number, so it would slip through a chain of greater, equal and
    // less tests; the table pins it to the same result as -1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double level;
        const wchar_t* text;
        Kind kind;
        const wchar_t* shown;
    } cases[] = {
        {3.0, L"12", Kind::Red, L"12"},  {0.0, L"2", Kind::Yellow, L"2"}, {-1.0, L"7", Kind::Yellow, L"?"},
        {-1.0, L"", Kind::Yellow, L"?"}, {0.0, L"", Kind::Green, L""},    {nan, L"", Kind::Yellow, L"?"},
    };
    for (const auto& c : cases)
    {
        const ResultBadge::View view = ResultBadge::ViewFor(c.level, c.text);
        EXPECT_EQ(view.kind, c.kind) << c.level << " " << c.text;
        EXPECT_EQ(view.text, CString(c.shown)) << c.level << " " << c.text;
    }

    const ResultBadge::Shape circle = ResultBadge::ShapeFor(RECT{0, 0, 21, 21});
    EXPECT_FALSE(circle.pill);
    EXPECT_EQ(circle.firstCircle.right, 21);
    EXPECT_EQ(circle.firstCircle.bottom, 21);
    // Each end is a circle as wide as the badge is high. The second one starts at 40 - 21 = 19,
    // and the straight part is also 19 wide, from 11 to 30.
    const ResultBadge::Shape pill = ResultBadge::ShapeFor(RECT{0, 0, 40, 21});
    ASSERT_TRUE(pill.pill);
    EXPECT_EQ(pill.straight.left, 11);
    EXPECT_EQ(pill.straight.right - pill.straight.left, 19);
    EXPECT_EQ(pill.secondCircle.left, 19);
    EXPECT_EQ(pill.secondCircle.right, 40);
}

TEST_F(ControlsTest, TheCentreOfARedPillIsTheStyleRedAndOpaque)
{
    Gdiplus::Bitmap bitmap(40, 21, PixelFormat32bppARGB);
    {
        // The inner block destroys the Graphics object before a pixel is read, so the drawing is
        // finished by then. Clearing to full transparency lets an alpha of 0 in the corner prove
        // that nothing was drawn there.
        Gdiplus::Graphics graphics(&bitmap);
        graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
        FillBadgeShape(graphics, RECT{0, 0, 40, 21}, ColorFromRef(CResultCtrl::kDefaultRed, 255).GetValue());
    }
    Gdiplus::Color centre;
    // The point (20, 10) lies in the straight part, away from the smoothed ends. The colour 224,
    // 51, 61 is the 0xE0333D that the red case of the window test expects.
    bitmap.GetPixel(20, 10, &centre);
    EXPECT_EQ(centre.GetA(), 255);
    EXPECT_EQ(centre.GetR(), 224);
    EXPECT_EQ(centre.GetG(), 51);
    EXPECT_EQ(centre.GetB(), 61);
    Gdiplus::Color corner;
    bitmap.GetPixel(0, 0, &corner);
    EXPECT_EQ(corner.GetA(), 0) << "outside the rounded end";
}

TEST_F(ControlsTest, TheBadgeShowsEachStateAndAHiddenBadgeComesBack)
{
    REQUIRE_DISPLAY();
    Page page;
    ASSERT_TRUE(page.created);
    const struct
    {
        bool hideWhenFine;
        double level;
        const wchar_t* text;
        bool shown;
        bool label;
        bool image;
        const wchar_t* labelText;
        Gdiplus::ARGB fill;
    } cases[] = {
        {true, 3.0, L"12", true, true, false, L"12", 0xFFE0333D},
        {true, 0.0, L"2", true, true, false, L"2", 0xFFFFBF17},
        {false, -1.0, L"5", true, true, false, L"?", 0xFFFFBF17},
        {true, 0.0, L"", false, false, false, nullptr, 0},
        {false, 0.0, L"", true, false, true, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        CResultCtrl badge(c.hideWhenFine);
        ASSERT_TRUE(badge.CreateControl(WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 31}, &page.window, 1));
        EXPECT_FALSE(badge.IsWindowVisible()) << "hidden until the first result";
        badge.SetResult(c.level, c.text);
        EXPECT_EQ(badge.IsWindowVisible() != FALSE, c.shown) << c.level << " " << c.text;
        // IsWindowVisible is also false for a child whose parent is hidden, so the label can only
        // count as visible while the badge itself is shown.
        EXPECT_EQ(badge.GetLabel().IsWindowVisible() != FALSE, c.label && c.shown) << c.level << " " << c.text;
        EXPECT_EQ(badge.GetStateImage().IsWindowVisible() != FALSE, c.image) << c.level << " " << c.text;
        if (c.labelText)
        {
            EXPECT_EQ(badge.GetLabel().GetText(), CString(c.labelText));
            EXPECT_EQ(badge.GetFillColour(), c.fill);
        }
        EXPECT_EQ(badge.GetLabel().GetRect().right - badge.GetLabel().GetRect().left, 40) << "over the whole badge";
    }

    CResultCtrl tab(true);
    ASSERT_TRUE(tab.CreateControl(WS_CHILD | WS_VISIBLE, RECT{0, 0, 21, 21}, &page.window, 2));
    tab.SetResult(0.0, L"");
    EXPECT_FALSE(tab.IsWindowVisible());
    // The badge was hidden by a fine result under hideWhenFine. The second result goes in through
    // the overload that takes a NorviResult, so both ways of setting a result are covered.
    NorviResult red;
    red.resultLevel = 4.0;
    red.resultText = L"4";
    tab.SetResult(red);
    EXPECT_TRUE(tab.IsWindowVisible()) << "a later red result shows the hidden badge again";
    EXPECT_EQ(tab.GetKind(), Kind::Red);
}

TEST(FootBarRules, TheTextStartsAtHalfTheTopOffsetTruncated)
{
    EXPECT_EQ(FootTextTop(7), 3);
    // The cut goes toward zero: -3.5 becomes -3, where rounding down would give -4.
    EXPECT_EQ(FootTextTop(-7), -3);
    EXPECT_EQ(FootTextTop(0), 0);
}

TEST_F(ControlsTest, TheFootBarCyclesItsTextsOnEveryTimerAndStartsAgainOnCreate)
{
    REQUIRE_DISPLAY();
    Page page;
    ASSERT_TRUE(page.created);
    CAltivoFootCtrl foot;
    ASSERT_TRUE(foot.Create(&page.window));
    EXPECT_EQ(foot.GetDlgCtrlID(), 1000);
    EXPECT_EQ(foot.GetTextKey(), CString(L"IDS_FOOTCTRL_TEXT_1"));
    EXPECT_EQ(foot.GetTimerId(), CAltivoFootCtrl::kFirstTimerId);
    // The width of 300 and the height of 33 set here are what the layout checks after the ticks
    // rely on.
    foot.SetWindowPos(nullptr, 0, 80, 300, 33, SWP_NOZORDER);

    const struct
    {
        WPARAM timer;
        const wchar_t* key;
    } ticks[] = {{1026, L"IDS_FOOTCTRL_TEXT_2"}, {77, L"IDS_FOOTCTRL_TEXT_3"}, {1026, L"IDS_FOOTCTRL_TEXT_1"}};
    for (const auto& tick : ticks)
    {
        // SendMessage returns after the window has handled the message, so the key can be checked
        // at once without waiting for a real timer. The tick numbered 77 moves the text on just as
        // 1026 does.
        foot.SendMessage(WM_TIMER, tick.timer, 0);
        EXPECT_EQ(foot.GetTextKey(), CString(tick.key)) << "timer " << tick.timer;
        EXPECT_EQ(foot.GetTimerId(), CAltivoFootCtrl::kFirstTimerId) << "re-armed";
    }
    EXPECT_EQ(foot.GetTextCounter(), 3);

    const RECT text = foot.GetTextLabel().GetRect();
    EXPECT_EQ(text.left, CAltivoFootCtrl::kTextX);
    EXPECT_EQ(text.top, 0) << "no top offset without a style";
    EXPECT_EQ(text.right - text.left, 300 - 260);
    EXPECT_EQ(foot.GetCompanyLogo().GetRect().right, CAltivoFootCtrl::kLogoWidth);
    EXPECT_EQ(foot.GetArrowImage().GetRect().right, CAltivoFootCtrl::kLogoWidth) << "at the logo's right edge";
    EXPECT_EQ(foot.GetHeight(), 33);

    // This tick leaves the first text; without it the key would already be the first one and the
    // second Create would prove nothing.
    foot.SendMessage(WM_TIMER, 1026, 0);
    EXPECT_EQ(foot.GetTextKey(), CString(L"IDS_FOOTCTRL_TEXT_2"));
    ASSERT_TRUE(foot.Create(&page.window));
    EXPECT_EQ(foot.GetTextKey(), CString(L"IDS_FOOTCTRL_TEXT_1")) << "a second Create starts with the first text";
    // KillTimer succeeds only if a timer with this id exists for the window, so the call proves
    // that it was running.
    EXPECT_TRUE(KillTimer(foot.GetSafeHwnd(), CAltivoFootCtrl::kFirstTimerId)) << "and a running timer";
}
} // namespace
