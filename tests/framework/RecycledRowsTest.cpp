// The recycled rows of a list page under the display: which line each of the
// few row windows shows after scrolls, after the page sorted its lines, and
// as the page grows and shrinks; the rows past the height are hidden and kept.
#include "framework/gui/RecycledRows.h"

#include "toolkit/SharedLibrary.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
// Drives CRecycledRows with real windows and compares the item, place and visibility of each row
// with worked-out tables. The fixture gives the rows two callbacks: one makes a row window, the
// other notes in shown which item that window was last given. Tests set the rows and lines or move
// the scroll bar, then read the result back through Shown. The callbacks look into order at each
// fill, so a changed order shows only after the lines are set again. Without a DISPLAY variable
// the tests are skipped.
bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

class Page : public CZoCtrl
{
  public:
    // A popup needs no parent window; created carries the outcome out of the constructor for SetUp
    // to check.
    Page() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0); }
    bool created = false;
};

class RecycledRowsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!HasDisplay())
            GTEST_SKIP() << "windows need a display";
        ASSERT_TRUE(InitSharedLibrary());
        page = std::make_unique<Page>();
        ASSERT_TRUE(page->created);
        order.resize(10);
        std::iota(order.begin(), order.end(), 0);
        // The first callback makes the row as a child of the page and returns null when its window
        // cannot be created; the second may run many times for the same row, each time replacing
        // its item.
        rows = std::make_unique<CRecycledRows>(
            *page,
            [this](UINT id) -> std::unique_ptr<CZoCtrl> {
                auto row = std::make_unique<CZoCtrl_Label>();
                if (!row->Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, page.get(), id))
                    return nullptr;
                return row;
            },
            // The page's line is its sorted item; a line past the end shows nothing.
            [this](CZoCtrl& row, int32_t line) {
                shown[&row] = line >= 0 && line < static_cast<int32_t>(order.size()) ? order[line] : -1;
            });
        ASSERT_TRUE(rows->CreateScrollBar(page.get(), 2, WS_CHILD | WS_VISIBLE, RECT{0, 0, 16, 100}));
    }
    void TearDown() override
    {
        // The rows go first: they refer to the page, and their windows are its children. The
        // library is shut down only after both.
        rows.reset();
        page.reset();
        ShutdownSharedLibrary();
    }

    // What each shown row shows, top to bottom.
    std::vector<int> Shown()
    {
        std::vector<int> items;
        for (size_t i = 0; i < rows->ShownRows(); ++i)
            items.push_back(shown[rows->Row(i)]);
        return items;
    }

    void Lines(int32_t first) { rows->SetLines(static_cast<int32_t>(order.size()), first, RECT{380, 0, 396, 300}); }

    void ScrollTo(int position)
    {
        ZoScrollInfo info = rows->ScrollBar().GetScrollInfo();
        info.position = position;
        rows->ScrollBar().SetScrollInfo(info, false);
        // Called directly with the bar, so the rows follow the new position without waiting for a
        // message.
        rows->OnScroll(&rows->ScrollBar());
    }

    std::unique_ptr<Page> page;
    std::unique_ptr<CRecycledRows> rows;
    std::vector<int> order;
    std::map<CZoCtrl*, int> shown;
};
} // namespace

TEST_F(RecycledRowsTest, EachRowShowsTheLineBelowTheFirstAfterScrollsSortsAndResizes)
{
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<int> items; // of the shown rows
        // Row windows made so far, hidden ones included: shrinking to two keeps 4, and growing to
        // five makes just one more.
        size_t made;
    } steps[] = {
        {"four rows over ten lines", [&] { rows->ShowRows(4, 0, 0, 380, 30), Lines(0); }, {0, 1, 2, 3}, 4},
        {"scrolled by three", [&] { ScrollTo(3); }, {3, 4, 5, 6}, 4},
        {"sorted the other way, back at the top",
         [&] {
             std::reverse(order.begin(), order.end());
             Lines(0);
         },
         {9, 8, 7, 6},
         4},
        {"scrolled past the last line", [&] { ScrollTo(7); }, {2, 1, 0, -1}, 4},
        {"shrunk to two rows: the others hidden and kept",
         [&] { rows->ShowRows(2, 0, 0, 380, 30), Lines(7); },
         {2, 1},
         4},
        {"grown to five rows", [&] { rows->ShowRows(5, 0, 0, 380, 30), Lines(1); }, {8, 7, 6, 5, 4}, 5},
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ(Shown(), step.items) << step.what;
        EXPECT_EQ(rows->RowCount(), step.made) << step.what;
        EXPECT_EQ(rows->ScrollBar().GetScrollInfo().page, rows->ShownRows()) << step.what;
        for (size_t i = 0; i < rows->RowCount(); ++i)
        {
            // The style bit is the row's own; IsWindowVisible would also depend on the page.
            const bool visible = (rows->Row(i)->GetStyle() & WS_VISIBLE) != 0;
            EXPECT_EQ(visible, i < rows->ShownRows()) << step.what << ", row " << i;
            if (i < rows->ShownRows())
            {
                EXPECT_EQ(rows->Row(i)->GetTop(), static_cast<int>(i) * 30) << step.what << ", row " << i;
            }
        }
    }
}

TEST_F(RecycledRowsTest, TheWheelAnywhereOnThePageGoesToTheBar)
{
    rows->ShowRows(4, 0, 0, 380, 30);
    Lines(0);
    // The high word carries the wheel's signed delta; a negative one turns towards the user and
    // scrolls down. The message names the page's window, not the bar's.
    MSG wheel{page->GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0, 0, {}};
    EXPECT_TRUE(rows->ForwardWheel(wheel));
    EXPECT_GT(rows->First(), 0) << "the bar scrolled down and the rows followed";
    // The order is unsorted here, so an item equals its line number.
    EXPECT_EQ(Shown().front(), rows->First());
    const MSG click{page->GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0, 0, {}};
    EXPECT_FALSE(rows->ForwardWheel(click));
}

// Lines of two heights, as a list of groups with their separators has: the rows stack by their
// lines' heights, the last one reaching past the bottom, and the last position shows the last line whole.
TEST_F(RecycledRowsTest, RowsOfVaryingHeightsStackFromTheFirstLine)
{
    const std::vector<int> heights = {80, 48, 48, 80, 48, 48, 48, 48, 80, 48};
    const auto heightOf = [&](int32_t line) { return heights[static_cast<size_t>(line)]; };
    const auto show = [&](int32_t first) {
        rows->ShowLines(static_cast<int32_t>(order.size()), first, RECT{0, 10, 380, 210}, RECT{380, 0, 396, 300},
                        heightOf);
    };
    const struct
    {
        const char* what;
        std::function<void()> act;
        std::vector<int> items;
        std::vector<int> tops;
    } steps[] = {
        {"at the top: the fourth row cut off", [&] { show(0); }, {0, 1, 2, 3}, {10, 90, 138, 186}},
        {"scrolled by one", [&] { ScrollTo(1); }, {1, 2, 3, 4}, {10, 58, 106, 186}},
        {"four short lines first: a fifth row made", [&] { ScrollTo(4); }, {4, 5, 6, 7, 8}, {10, 58, 106, 154, 202}},
        {"past the end: the last three lines whole", [&] { show(9); }, {7, 8, 9}, {10, 58, 138}},
    };
    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ(Shown(), step.items) << step.what;
        std::vector<int> tops;
        for (size_t i = 0; i < rows->ShownRows(); ++i)
        {
            tops.push_back(rows->Row(i)->GetTop());
            EXPECT_EQ(rows->Row(i)->GetHeight(), heights[static_cast<size_t>(step.items[i])]) << step.what;
        }
        EXPECT_EQ(tops, step.tops) << step.what;
        EXPECT_LE(rows->RowCount(), 5u) << step.what << ": rows only for what the height shows";
        for (size_t i = rows->ShownRows(); i < rows->RowCount(); ++i)
            EXPECT_EQ(rows->Row(i)->GetStyle() & WS_VISIBLE, 0u) << step.what << ", row " << i;
    }
    EXPECT_EQ(rows->ScrollBar().GetScrollInfo().page, 3u) << "the lines wholly shown at the end";
    EXPECT_EQ(rows->ScrollBar().GetScrollInfo().position, 7);
    EXPECT_TRUE(CRecycledRows::Overflows(10, 200, heightOf));
    // The first three lines are exactly 176 high: a list that just fits does not overflow.
    EXPECT_FALSE(CRecycledRows::Overflows(3, 176, heightOf));
}
