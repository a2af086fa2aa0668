// The base control: placement with margins, texts and password mode, redraw
// requests, the text format, size tracking and rotation.
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoCtrl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ToolkitTest::Canvas;
using ControlTest = ToolkitTest::SharedResources;

// Counts what the tests watch and paints a bar over the top half of its rectangle.
class ProbeCtrl : public CZoCtrl
{
  public:
    // Creating and setting up a control can raise these counters too, so tests that compare them
    // set them to 0 right before the step they watch.
    int redraws = 0;
    int layouts = 0;
    // Counts the request and still passes it on, so that the base control's own handling of
    // pending redraws stays under test.
    void Redraw(bool erase) override
    {
        ++redraws;
        CZoCtrl::Redraw(erase);
    }
    // Only counts; the base layout is not run for probe controls.
    void Layout() override { ++layouts; }
    // Filling just the upper half makes the picture lopsided, so a turn or a wrong position shows
    // in single pixels. A rectangle 20 high gets rows 0 to 9; an odd height rounds down. The alpha
    // is ignored.
    void PaintContent(HDC dc, const RECT& rect, float alpha) override
    {
        const RECT bar{rect.left, rect.top, rect.right, rect.top + (rect.bottom - rect.top) / 2};
        const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &bar, brush);
        DeleteObject(brush);
    }
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// A visible top-level control to put children on.
class ParentCtrl : public ProbeCtrl
{
  public:
    ParentCtrl() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0); }
    // The initialiser runs before the constructor's body, so it does not overwrite the result
    // stored there.
    bool created = false;
};

// The numbers are DrawText flags: 0x24 is DT_SINGLELINE with DT_VCENTER, 0x8824 adds
// DT_END_ELLIPSIS and DT_NOPREFIX, and 5 is DT_CENTER with DT_VCENTER. Where two flags compete,
// DT_CENTER wins over DT_RIGHT and DT_BOTTOM over DT_VCENTER. Wrapping is switched off only by the
// single line flag.
TEST(ControlTextFormat, DrawTextFlagsBecomeTheStringFormat)
{
    using A = Gdiplus::StringAlignment;
    const struct
    {
        UINT flags;
        bool noWrap;
        A alignment;
        A lineAlignment;
        Gdiplus::StringTrimming trimming;
    } cases[] = {
        {0x8824, true, A::StringAlignmentNear, A::StringAlignmentCenter, Gdiplus::StringTrimmingEllipsisCharacter},
        {0x24, true, A::StringAlignmentNear, A::StringAlignmentCenter, Gdiplus::StringTrimmingNone},
        {0x0, false, A::StringAlignmentNear, A::StringAlignmentNear, Gdiplus::StringTrimmingNone},
        {DT_CENTER | DT_RIGHT, false, A::StringAlignmentCenter, A::StringAlignmentNear, Gdiplus::StringTrimmingNone},
        {DT_RIGHT, false, A::StringAlignmentFar, A::StringAlignmentNear, Gdiplus::StringTrimmingNone},
        {DT_BOTTOM | DT_VCENTER, false, A::StringAlignmentNear, A::StringAlignmentFar, Gdiplus::StringTrimmingNone},
        {5, false, A::StringAlignmentCenter, A::StringAlignmentCenter, Gdiplus::StringTrimmingNone},
    };
    for (const auto& c : cases)
    {
        const ZoTextLayout layout = TextLayoutFromFormat(c.flags);
        EXPECT_EQ(layout.noWrap, c.noWrap) << std::hex << c.flags;
        EXPECT_EQ(layout.alignment, c.alignment) << std::hex << c.flags;
        EXPECT_EQ(layout.lineAlignment, c.lineAlignment) << std::hex << c.flags;
        EXPECT_EQ(layout.trimming, c.trimming) << std::hex << c.flags;
    }
}

// Works without a window, since the format belongs to the control object.
TEST_F(ControlTest, SetTextFormatChangesTheControlsStringFormatBothWays)
{
    ProbeCtrl control;
    EXPECT_EQ(control.GetTextFormat(), 5u) << "centred both ways from the start";
    control.SetTextFormat(0x8824);
    // The pointer is fetched once and read again after the second SetTextFormat, so the control
    // has to change this same object and not replace it.
    const Gdiplus::StringFormat* format = control.GetStringFormat();
    EXPECT_TRUE(format->GetFormatFlags() & Gdiplus::StringFormatFlagsNoWrap);
    EXPECT_EQ(format->GetLineAlignment(), Gdiplus::StringAlignmentCenter);
    EXPECT_EQ(format->GetTrimming(), Gdiplus::StringTrimmingEllipsisCharacter);
    // 0x10 is DT_WORDBREAK, which holds neither the single line nor the ellipsis flag. Both
    // settings of the first call must therefore be taken back, not merely left alone.
    control.SetTextFormat(0x10);
    EXPECT_FALSE(format->GetFormatFlags() & Gdiplus::StringFormatFlagsNoWrap) << "cleared when absent";
    EXPECT_EQ(format->GetTrimming(), Gdiplus::StringTrimmingNone);
    EXPECT_EQ(control.GetTextFormat(), 0x10u) << "other bits are kept";
}

TEST_F(ControlTest, MarginsShrinkTheWindowButNotTheControlRectangle)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ASSERT_TRUE(parent.created);
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 10, 10}, &parent, 1));
    EXPECT_EQ(control.GetParentCtrl(), &parent);
    // The order is left, top, right, bottom. A control placed at 10, 20 with 100 by 50 gets a
    // window at 12, 23 that is 100 - 2 - 4 = 94 wide and 50 - 3 - 5 = 42 high, while GetRect still
    // reports the outer 10, 20, 110, 70.
    control.SetMargins(2, 3, 4, 5);
    ASSERT_TRUE(control.SetWindowPos(nullptr, 10, 20, 100, 50, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT window{};
    GetWindowRect(control.GetSafeHwnd(), &window);
    // GetWindowRect answers in screen coordinates; the two corners are converted to the parent's
    // client area, in which the position was given.
    MapWindowPoints(nullptr, parent.GetSafeHwnd(), reinterpret_cast<POINT*>(&window), 2);
    EXPECT_EQ(window.left, 12);
    EXPECT_EQ(window.top, 23);
    EXPECT_EQ(window.right - window.left, 94);
    EXPECT_EQ(window.bottom - window.top, 42);
    const RECT rect = control.GetRect();
    EXPECT_TRUE(rect.left == 10 && rect.top == 20 && rect.right == 110 && rect.bottom == 70)
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    // Without a window there is nothing to place, and the call reports false.
    ProbeCtrl windowless;
    EXPECT_FALSE(windowless.SetWindowPos(nullptr, 0, 0, 5, 5, 0));
}

// The letter case is applied while the text is being set, so SetTextCase has to come first: 2
// gives capitals and 1 small letters. Before a window exists only the shown text is stored and the
// real text stays empty.
TEST_F(ControlTest, TextBeforeTheWindowIsOnlyShownText)
{
    ProbeCtrl control;
    control.SetTextCase(2);
    control.SetText(L"Mixed %company%");
    EXPECT_STREQ(control.GetText().GetString(), L"MIXED %COMPANY%");
    EXPECT_TRUE(control.GetRealText().IsEmpty());
    control.SetTextCase(1);
    control.SetText(L"Mixed");
    EXPECT_STREQ(control.GetText().GetString(), L"mixed");
}

// The control keeps two texts, the real one and the shown one. Masking replaces the shown text by
// one bullet per character, 3 for "abc" and 4 for "wxyz"; switching the mode off brings the real
// text back without another SetText.
TEST_F(ControlTest, PasswordModeMasksTheTextAndShowsItAgainAtOnce)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 50, 20}, &parent, 1));
    control.SetText(L"abc");
    control.SetPasswordMode(true);
    const std::wstring bullets(3, CZoCtrl::kPasswordBullet);
    EXPECT_EQ(std::wstring(control.GetText().GetString()), bullets);
    EXPECT_STREQ(control.GetRealText().GetString(), L"abc");
    control.SetText(L"wxyz");
    EXPECT_EQ(std::wstring(control.GetText().GetString()), std::wstring(4, CZoCtrl::kPasswordBullet));
    control.SetPasswordMode(false);
    EXPECT_STREQ(control.GetText().GetString(), L"wxyz");
    EXPECT_STREQ(control.GetRealText().GetString(), L"wxyz");
}

TEST_F(ControlTest, AnEqualTextDoesNotRedraw)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 50, 20}, &parent, 1));
    // Reset after creation, so that only the text changes below are counted: the first "same" is a
    // change, the second is not.
    control.redraws = 0;
    control.SetText(L"same");
    control.SetText(L"same");
    EXPECT_EQ(control.redraws, 1);
    control.SetText(L"other");
    EXPECT_EQ(control.redraws, 2);
    // With this switched off a new text no longer asks for a redraw, so the count stays at 2.
    control.SetRedrawOnChange(false);
    control.SetText(L"third");
    EXPECT_EQ(control.redraws, 2);
}

// The first request marks the child as pending and goes to the target; further ones are swallowed
// until the child has been painted. DrawTo has to clear the mark, or the child would never ask its
// target again.
TEST_F(ControlTest, ADrawnOnParentControlAsksItsTargetOnceUntilPainted)
{
    REQUIRE_DISPLAY();
    ParentCtrl target;
    ProbeCtrl child;
    ASSERT_TRUE(child.CreateControl(kChild, RECT{10, 10, 60, 30}, &target, 1));
    child.SetDrawOnParent(true, &target);
    // Reset after SetDrawOnParent, so redraws caused by the setup are left out.
    target.redraws = 0;
    child.Redraw(false);
    child.Redraw(false);
    EXPECT_EQ(target.redraws, 1);
    EXPECT_TRUE(child.IsRedrawPending());

    const Canvas canvas(300, 200, RGB(255, 255, 255));
    child.DrawTo(canvas.Dc(), 1.0f);
    EXPECT_FALSE(child.IsRedrawPending());
    // The child covers y 10 to 29, so its blue bar fills rows 10 to 19. Painted at the canvas
    // origin instead, the bar would end at row 9 and this pixel would be white.
    EXPECT_EQ(canvas.At(20, 12), RGB(0, 0, 255)) << "painted at its place in the target";
    child.Redraw(false);
    EXPECT_EQ(target.redraws, 2);
}

TEST_F(ControlTest, OnSizeWithTheCurrentSizeChangesNothing)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    // 5 to 45 and 5 to 25 make a size of 40 by 20, the very values of the first OnSize below.
    ASSERT_TRUE(control.CreateControl(kChild, RECT{5, 5, 45, 25}, &parent, 1));
    control.layouts = 0;
    // Set by hand as a marker: it must survive the call with the unchanged size and be cleared by
    // the real change.
    control.SetRedrawPending(true);
    control.OnSize(SIZE_RESTORED, 40, 20);
    EXPECT_EQ(control.layouts, 0);
    EXPECT_TRUE(control.IsRedrawPending());
    control.OnSize(SIZE_RESTORED, 60, 30);
    EXPECT_EQ(control.layouts, 1);
    EXPECT_FALSE(control.IsRedrawPending());
    // The left top corner stays at 5, 5, so 60 by 30 ends at 65 and 35.
    EXPECT_EQ(control.GetRight(), 65);
    EXPECT_EQ(control.GetBottom(), 35);
}

// A rotation of -90 expects the same pixels as 0, so a negative value leaves the content unturned.
// Turned the other way, the bar would cover x 10 to 20 and miss the point (5, 5).
TEST_F(ControlTest, RotationTurnsTheContentAboutTheCentre)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 40, 20}, &parent, 1));
    const struct
    {
        int rotation;
        POINT filled;
        POINT empty;
    } cases[] = {
        {0, {5, 5}, {25, 15}},
        {-90, {5, 5}, {25, 15}},
        // The top half (0..40, 0..10) turned by 90 degrees about (20, 10) covers x 20..30, y -10..30.
        {90, {25, 15}, {5, 5}},
    };
    for (const auto& c : cases)
    {
        // Twice as high as the control, because the turned content reaches down to y = 30.
        const Canvas canvas(40, 40, RGB(255, 255, 255));
        control.SetRotation(c.rotation);
        control.DrawTo(canvas.Dc(), 1.0f);
        EXPECT_EQ(canvas.At(c.filled.x, c.filled.y), RGB(0, 0, 255)) << c.rotation;
        EXPECT_EQ(canvas.At(c.empty.x, c.empty.y), RGB(255, 255, 255)) << c.rotation;
        // A world transform needs the advanced graphics mode. The DC belongs to the caller, so the
        // mode has to be put back for whatever is drawn next.
        EXPECT_EQ(GetGraphicsMode(canvas.Dc()), GM_COMPATIBLE) << "the DC is left as it was";
    }
}

// Calls the handlers directly and in sequence, each step starting from the state before it. While
// the control is disabled, neither a press nor a leave may change the state; only enabling leads
// back to normal.
TEST_F(ControlTest, StatesFollowTheMouseAndTheEnableFlag)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 40, 20}, &parent, 1));
    control.OnMouseMove(0, CPoint(1, 1));
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateHover);
    control.OnLButtonDown(MK_LBUTTON, CPoint(1, 1));
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStatePressed);
    control.OnMouseMove(MK_LBUTTON, CPoint(2, 2));
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStatePressed) << "held down, it stays pressed";
    control.OnMouseLeave(0, 0);
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateNormal);
    control.EnableWindow(false);
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateDisabled);
    control.OnLButtonDown(MK_LBUTTON, CPoint(1, 1));
    control.OnMouseLeave(0, 0);
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateDisabled);
    // Hiding and showing must not serve as a way out of the disabled state.
    control.ShowWindow(SW_HIDE);
    control.ShowWindow(SW_SHOW);
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateDisabled) << "hiding forgets hover, not the disabled look";
    control.EnableWindow(true);
    EXPECT_EQ(control.GetMouseState(), CZoCtrl::kStateNormal);
}

// The first discard removes the snapshot, and the next erase takes a new one. From then on a
// further discard has no effect, even though this snapshot was made after the first discard.
TEST_F(ControlTest, TheBackgroundSnapshotIsDiscardedOnlyOnce)
{
    REQUIRE_DISPLAY();
    ParentCtrl parent;
    ProbeCtrl control;
    ASSERT_TRUE(control.CreateControl(kChild, RECT{0, 0, 40, 20}, &parent, 1));
    // Called with a null DC, and a snapshot is still expected.
    control.OnEraseBkgnd(nullptr);
    ASSERT_NE(control.GetBackgroundSnapshot(), nullptr);
    control.DiscardBackgroundSnapshot();
    EXPECT_EQ(control.GetBackgroundSnapshot(), nullptr);
    control.OnEraseBkgnd(nullptr);
    ASSERT_NE(control.GetBackgroundSnapshot(), nullptr);
    control.DiscardBackgroundSnapshot();
    EXPECT_NE(control.GetBackgroundSnapshot(), nullptr) << "the second discard does nothing";
}

// "Exactly" refers to the letter case: capitals do not match. A whole word is not required, as
// "samewidth" is found although the options hold "btns_samewidth".
TEST_F(ControlTest, StyleOptionsAreMatchedExactly)
{
    ProbeCtrl control;
    control.StyleSetOptions(L"btns_vertical btns_samewidth");
    EXPECT_TRUE(control.HasStyleOption(L"btns_vertical"));
    EXPECT_TRUE(control.HasStyleOption(L"samewidth"));
    EXPECT_FALSE(control.HasStyleOption(L"BTNS_VERTICAL"));
}
} // namespace
