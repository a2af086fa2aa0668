// The tooltip: where it lands and how wide it gets, how long it waits, when
// it shows at all, the alpha of its fades, and its owner going mid-fade.
#include "platform/MessagePump.h"
#include "tests/support/WaitFor.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoToolTip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
using ToolTipTest = ToolkitTest::SharedResources;

// A content whose text takes one 16-px line per 300 px of text at a width.
int ContentHeight(int textWidth, int width)
{
    const int lines = (textWidth + width - 1) / std::max(width, 1);
    return std::max(lines, 1) * 16;
}

TEST(ToolTipPlacementTest, TheShapeNarrowsToNineBySixteenButKeepsItsLeastWidth)
{
    const struct
    {
        const char* what;
        POINT cursor;
        int headlineWidth;
        int textWidth;
        RECT expected;
    } cases[] = {
        // 1000 px of room and one line: as narrow as the least width allows.
        {"one short line", {24, 100}, 0, 150, RECT{24, 110, 224, 146}},
        // A headline 260 wide raises the least width to 280 and adds its line.
        {"wide headline", {24, 100}, 260, 150, RECT{24, 110, 304, 172}},
        // Near the right edge the tooltip moves left to keep its least width.
        {"at the edge", {990, 100}, 0, 150, RECT{824, 110, 1024, 146}},
        // Long content narrows in steps of 10 until it is no flatter than 9 : 16.
        {"long content", {0, 0}, 0, 6000, RECT{0, 10, 444, 10 + 260}},
    };
    for (const auto& c : cases)
    {
        ZoToolTipPlacementInput input{};
        input.cursor = c.cursor;
        input.screenRight = 1024;
        input.screenWidth = 1024;
        input.headlineWidth = c.headlineWidth;
        input.headlineLineHeight = 16;
        input.contentHeight = [&c](int width) { return ContentHeight(c.textWidth, width); };
        const RECT placed = ComputeToolTipPlacement(input);
        EXPECT_EQ(placed.left, c.expected.left) << c.what;
        EXPECT_EQ(placed.top, c.expected.top) << c.what;
        EXPECT_EQ(placed.right, c.expected.right) << c.what;
        EXPECT_EQ(placed.bottom, c.expected.bottom) << c.what;
        const int width = placed.right - placed.left;
        EXPECT_GE(width, std::max(200, c.headlineWidth + 20)) << c.what;
        EXPECT_EQ((1024 - placed.right) % 10, 0) << c.what << ": narrowed in steps of 10";
    }
}

TEST(ToolTipPlacementTest, ATallTooltipWidensLeftwards)
{
    ZoToolTipPlacementInput input{};
    input.cursor = POINT{700, 0};
    input.screenRight = 1024;
    input.screenWidth = 1024;
    // Text that needs 500 px of height at any width below 400.
    input.contentHeight = [](int width) { return width < 380 ? 500 : 100; };
    const RECT placed = ComputeToolTipPlacement(input);
    EXPECT_EQ(placed.right, 1024);
    EXPECT_EQ(placed.left, 620) << "widened by steps of 10 until 1.25 or less";
    EXPECT_EQ(placed.bottom - placed.top, 120);

    input.cursor = POINT{30, 0};
    input.screenRight = 250;
    input.contentHeight = [](int) { return 1000; };
    EXPECT_EQ(ComputeToolTipPlacement(input).left, 0) << "never past the screen's left edge";
}

TEST(ToolTipPlacementTest, WaitsAndFadesMoveInTheirSteps)
{
    const struct
    {
        int delay;
        int steps;
    } waits[] = {{0, 1}, {-5, 1}, {50, 1}, {51, 2}, {120, 3}, {200, 4}};
    for (const auto& c : waits)
        EXPECT_EQ(ToolTipWaitSteps(c.delay), c.steps) << c.delay;
    EXPECT_EQ(NextFadeAlpha(251, false), 255);
    EXPECT_EQ(NextFadeAlpha(1, false), 51);
    EXPECT_EQ(NextFadeAlpha(4, true), 0);
    EXPECT_EQ(NextFadeAlpha(254, true), 204);
}

// An owner window with a tooltip whose cursor, wait steps and alpha are the test's.
class ToolTipWindowTest : public ToolTipTest
{
  protected:
    void SetUp() override
    {
        ToolTipTest::SetUp();
        if (!ToolkitTest::HasDisplay())
            GTEST_SKIP() << "windows need a display";
        owner = std::make_unique<CZoCtrl>();
        ASSERT_TRUE(owner->CreateControl(WS_POPUP | WS_VISIBLE, RECT{40, 40, 240, 90}, nullptr, 0));
    }

    void TearDown() override
    {
        // The tooltip's threads read this fixture's cursor: they end first.
        owner.reset();
        ToolTipTest::TearDown();
    }

    CZoToolTipp* MakeToolTip(const CString& content, const CString& headline)
    {
        owner->SetToolTip(content, headline, L"", RECT{}, RECT{}, false);
        CZoToolTipp* tip = owner->GetToolTip();
        tip->SetCursorSource([this](POINT* point) {
            *point = POINT{cursorX.load(), 60};
            return true;
        });
        tip->SetWaitStepObserver([this] { ++waitSteps; });
        tip->SetAlphaObserver([this](int alpha) {
            std::lock_guard<std::mutex> lock(alphaLock);
            alphas.push_back(alpha);
        });
        return tip;
    }

    // Lets the window's thread do what the tooltip's threads asked until done holds.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        return TestSupport::WaitFor([&] {
            PumpPendingMessages();
            return done();
        });
    }

    std::vector<int> Alphas()
    {
        std::lock_guard<std::mutex> lock(alphaLock);
        return alphas;
    }

    std::unique_ptr<CZoCtrl> owner;
    std::atomic<int> cursorX{100}; // inside the owner; 400 is outside
    std::atomic<int> waitSteps{0};
    std::mutex alphaLock;
    std::vector<int> alphas;
};

TEST_F(ToolTipWindowTest, TheWaitTakesItsStepsAndShowsOnlyContentUnderTheCursor)
{
    const struct
    {
        const char* what;
        const wchar_t* content;
        int delay;
        int cursorX;
        int steps;
        bool shown;
    } cases[] = {
        {"no delay", L"Removes what the check found.", 0, 100, 1, true},
        {"delay 120", L"Removes what the check found.", 120, 100, 3, true},
        {"left before the delay", L"Removes what the check found.", 120, 400, 3, false},
        {"empty content with a headline", L"", 0, 100, 1, false},
    };
    for (const auto& c : cases)
    {
        CZoToolTipp* tip = MakeToolTip(c.content, L"Repair");
        ASSERT_NE(tip->GetSafeHwnd(), nullptr) << c.what;
        waitSteps = 0;
        cursorX = c.cursorX;
        tip->StartWait(c.delay);
        ASSERT_TRUE(PumpUntil([&] { return waitSteps == c.steps; })) << c.what;
        ASSERT_TRUE(PumpUntil([&] { return !tip->IsWaiting(); })) << c.what;
        // What the wait asked for at its end is waiting in the queue.
        PumpPendingMessages();
        EXPECT_EQ(waitSteps, c.steps) << c.what;
        EXPECT_EQ(tip->GetAlpha() > 0, c.shown) << c.what;
        EXPECT_EQ(IsWindowVisible(tip->GetSafeHwnd()) != FALSE, c.shown) << c.what;
    }
}

TEST_F(ToolTipWindowTest, TheAlphaRisesAndFallsByFiftyAndTheWindowHidesAtZero)
{
    CZoToolTipp* tip = MakeToolTip(L"Removes what the check found.", L"");
    tip->StartWait(0);
    ASSERT_TRUE(PumpUntil([&] { return !Alphas().empty() && Alphas().back() == 255; }));
    EXPECT_EQ(Alphas(), (std::vector<int>{51, 101, 151, 201, 251, 255}));
    const RECT placed = tip->GetPlacement();
    EXPECT_EQ(placed.left, 100) << "under the cursor";
    EXPECT_EQ(placed.top, 70);
    EXPECT_EQ(placed.right - placed.left, 200);

    cursorX = 400;
    ASSERT_TRUE(PumpUntil([&] { return Alphas().back() == 0 && !IsWindowVisible(tip->GetSafeHwnd()); }));
    const std::vector<int> seen = Alphas();
    const std::vector<int> fadeOut(seen.begin() + 6, seen.end());
    EXPECT_EQ(fadeOut, (std::vector<int>{204, 154, 104, 54, 4, 0}));
    EXPECT_EQ(tip->GetAlpha(), 0);
}

TEST_F(ToolTipWindowTest, TheOwnersMouseMoveStartsTheWaitAndItsEndStopsTheFade)
{
    CZoToolTipp* tip = MakeToolTip(L"Removes what the check found.", L"Repair");
    SendMessageW(owner->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 20));
    ASSERT_TRUE(PumpUntil([&] { return Alphas().size() >= 2; })) << "the default delay of 200 ms, then the fade";
    EXPECT_EQ(waitSteps, 4);
    EXPECT_GT(tip->GetAlpha(), 0);
    owner.reset(); // mid-fade: the threads end and the windows go without a hang or a crash
    SUCCEED();
}
} // namespace
