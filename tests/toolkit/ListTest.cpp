// The list control: its rules as pure functions, then the list with rows by
// geometry, scrolling, sorting, the row protocol calls and painted slices.
#include "platform/MessagePump.h"
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoList.h"
#include "toolkit/controls/ZoListModel.h"

#include <gtest/gtest.h>

#include <memory>

#include <vector>

namespace
{
TEST(ListModel, TheTopRowComesFromTheBarTheRowModeOrTheHeights)
{
    // Four rows of 10 start at 0, 10, 20 and 30. At position 15 the top row is 1. At 10 it is
    // still row 0, since a row that ends exactly at the position counts as reached.
    const std::vector<int> tens{10, 10, 10, 10};
    const struct
    {
        // The third value is the position and the fourth the page. In row mode the stored row 3
        // wins over position 15, which would give row 1. With a range of 3 and a page of 1 the bar
        // itself counts rows, so position 2 is the answer and the stored row 0 is not used.
        // Position 35, whose page would end at 45 and so past the range of 40, gives row 0.
        ZoScrollInfo info;
        bool byRow;
        UINT topRow;
        int top;
    } cases[] = {
        {{40, 0, 15, 10}, false, 0, 1}, {{40, 0, 10, 10}, false, 0, 0}, {{40, 0, 0, 10}, false, 0, 0},
        {{40, 0, 25, 10}, false, 0, 2}, {{40, 0, 35, 10}, false, 0, 0}, {{40, 0, 15, 10}, true, 3, 3},
        {{3, 0, 2, 1}, true, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoList::TopItemIndex(tens, c.info, c.byRow, c.topRow), c.top) << c.info.position << " " << c.byRow;

    // The offset is the sum of the heights before the row: 30 + 40 = 70 for row 2. An index past
    // the end adds up all the rows, 120, and does not fail.
    EXPECT_EQ(ZoList::RowOffset({30, 40, 50}, 2), 70);
    EXPECT_EQ(ZoList::RowOffset({30, 40, 50}, 9), 120);
    // A line step is a tenth of the height rounded up: 60 gives 6 and 61 gives 7.
    EXPECT_EQ(ZoList::LineStep(60), 6);
    EXPECT_EQ(ZoList::LineStep(61), 7);

    // The slice starts at 40 and is 60 high, so it ends at 100. Both edges count as inside: a row
    // that only touches the slice is drawn, and one pixel further it is not.
    EXPECT_TRUE(ZoList::IsRowInSlice(100, 120, 40, 60)) << "a top at position + height is drawn";
    EXPECT_FALSE(ZoList::IsRowInSlice(101, 120, 40, 60));
    EXPECT_TRUE(ZoList::IsRowInSlice(10, 40, 40, 60)) << "a bottom at the position is drawn";
    EXPECT_FALSE(ZoList::IsRowInSlice(10, 39, 40, 60));
}

TEST(ListModel, SortingIsStableAndEndsEvenForAnInconsistentTest)
{
    struct Row
    {
        int key;
        char name;
    };
    std::vector<Row> rows{{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}};
    // The test answers whether a row may stand after the one before it. Equal keys must answer
    // true; with a plain greater-than, b and d (both 1) would count as out of order and be
    // swapped, and the sort would not be stable.
    ZoList::BubbleSort(rows, [](const Row& row, const Row& previous) { return row.key >= previous.key; });
    std::string order;
    for (const Row& row : rows)
        order += row.name;
    EXPECT_EQ(order, "bdcae");

    const std::vector<Row> before = rows;
    // The return value is the number of passes. Rows already in order need one pass, which finds
    // nothing to swap.
    EXPECT_EQ(ZoList::BubbleSort(rows, [](const Row&, const Row&) { return true; }), 1);
    EXPECT_EQ(rows.front().name, before.front().name);

    // Here each comparison asks for a swap, so waiting for a pass without swaps would loop
    // forever. The number of rows is the limit: five rows, five passes.
    EXPECT_EQ(ZoList::BubbleSort(rows, [](const Row&, const Row&) { return false; }), 5)
        << "a test that never agrees ends after one pass per row";
    std::vector<Row> one{{1, 'x'}};
    // A single row has no neighbour to compare with, so no pass is made even with a test that
    // refuses.
    EXPECT_EQ(ZoList::BubbleSort(one, [](const Row&, const Row&) { return false; }), 0);
}

// Items owned through pointers, sorted by what is taken from each once: the same stable order, and
// every item still owned once.
TEST(ListModel, SortingByOrderTakesEachOrderOnceAndKeepsEqualItemsInPlace)
{
    std::vector<std::unique_ptr<std::pair<int, char>>> items;
    // The items are built one by one from plain pairs because a unique_ptr cannot be copied out of
    // an initializer list.
    for (const auto& [key, name] : std::vector<std::pair<int, char>>{{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}})
        items.push_back(std::make_unique<std::pair<int, char>>(key, name));
    // Counts the calls that take a key from an item. Five items must give five calls; taking keys
    // inside the comparison would give more, which matters when a key is costly to work out.
    int taken = 0;
    ZoList::SortByOrder(
        items,
        [&taken](const std::unique_ptr<std::pair<int, char>>& item) {
            ++taken;
            return item->first;
        },
        [](int key, int previous) { return key >= previous; });
    std::string order;
    for (const auto& item : items)
        order += item->second;
    EXPECT_EQ(order, "bdcae");
    EXPECT_EQ(taken, 5);
    std::vector<std::unique_ptr<std::pair<int, char>>> none;
    // An empty vector must pass through without a key being taken or a first item being touched.
    ZoList::SortByOrder(
        none, [](const std::unique_ptr<std::pair<int, char>>& item) { return item->first; },
        [](int, int) { return false; });
    EXPECT_TRUE(none.empty());
}

// A row of one colour and height with a child window; it notes its removal.
class TestRow : public CZoCtrl_ListItemCtrl
{
  public:
    // The removed list is borrowed and may be null. When given, it has to outlive the row, because
    // the row writes to it when it is removed, which can be as late as the end of the list
    // control.
    TestRow(int height, int key, COLORREF color, std::vector<int>* removed)
        : height(height), key(key), color(color), removed(removed)
    {
    }
    void CreateContent() override
    {
        // Counted so that a test can show the content is made once for a row. The child window
        // made here gives the wheel test a window two levels below the list.
        ++contentCalls;
        (void)child.CreateControl(WS_CHILD | WS_VISIBLE, RECT{2, 2, 20, 12}, this, 1);
    }
    int GetItemHeight() override { return height; }
    void OnRemove() override
    {
        if (removed)
            removed->push_back(key);
    }
    // Answers whether this row may stand after the previous one, the same sense as the test given
    // to the sort. The cast relies on the list holding nothing but TestRows. A key that is neither
    // constant goes to the base class, whose answer keeps the order as it is.
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey) override
    {
        if (sortKey == kByKey)
            return key >= static_cast<TestRow*>(previous)->key;
        if (sortKey == kNever)
            return false;
        return CZoCtrl_ListItemCtrl::IsInOrderAfter(previous, sortKey);
    }
    void PaintContent(HDC dc, const RECT& rect, float) override
    {
        // One flat colour over the whole rectangle lets a single pixel tell which row was painted
        // there.
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }

    static constexpr int kByKey = 1;
    // A test that refuses each pair contradicts itself and is used to show that sorting still
    // ends.
    static constexpr int kNever = 2;
    int height;
    int key;
    COLORREF color;
    std::vector<int>* removed;
    int contentCalls = 0;
    CZoCtrl child;
};

// A page with a list 200 wide; the bar's picture: a 12 x 30 background over a 12 x 30 thumb.
class ListTest : public ToolkitTest::SharedResources
{
  protected:
    static constexpr int kWidth = 200;

    void SetUp() override
    {
        ToolkitTest::SharedResources::SetUp();
        // Without a display no window is made and m_created stays false. The tests check for a
        // display themselves before they open a list.
        if (!ToolkitTest::HasDisplay())
            return;
        std::vector<Gdiplus::ARGB> pixels(12 * 60, 0xFFC0C0C0);
        // The first 12 * 30 = 360 pixels, the upper half, stay grey for the background; the rest
        // become the blue thumb. The rectangles in Open must match this split.
        std::fill(pixels.begin() + 12 * 30, pixels.end(), 0xFF2060A0);
        ToolkitTest::WritePng(m_picture, 12, 60, pixels);
        m_created = m_page.CreateControl(WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 400}, nullptr, 0);
    }

    // Gives false when the page could not be made, so a test that asserts on it stops before it
    // uses a list without a window. The list's own client area is 200 wide and as high as asked.
    bool Open(CZoCtrl_ListCtrl& list, int height)
    {
        ZoScrollBarImages images;
        images.file = m_picture.c_str();
        images.background = RECT{0, 0, 12, 30};
        images.thumb = RECT{0, 30, 12, 60};
        images.thumbInsets = RECT{2, 2, 2, 2};
        return m_created &&
               list.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 10 + kWidth, 10 + height}, &m_page, 9, images);
    }

    TestRow* Add(CZoCtrl_ListCtrl& list, int height, int key = 0, COLORREF color = RGB(0, 0, 0))
    {
        auto* row = new TestRow(height, key, color, &m_removed);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(list.AddItem(row, nullptr, true));
        return row;
    }

    static void Wheel(HWND window, int delta)
    {
        // The turn travels as a signed value in the high word, so a negative delta has to pass
        // through WORD. SendMessage returns after the window has handled it, so the position can
        // be checked on the next line.
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
    }

    // Has to stand before m_picture, whose initializer asks the folder for a path; members are
    // initialized in the order they are declared.
    TestSupport::SandboxFolder m_folder;
    std::wstring m_picture = m_folder.Path(L"bar.png");
    CZoCtrl m_page;
    bool m_created = false;
    // Belongs to the fixture, so it outlives the lists that are locals of the test bodies and can
    // still take notes from rows removed as a list ends.
    std::vector<int> m_removed;
};

TEST_F(ListTest, RowsStackUnderEachOtherAndTheBarTakesItsSpaceOnlyWhenTheyOverflow)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ListCtrl list;
    ASSERT_TRUE(Open(list, 60));
    const RECT contentBefore = list.GetContentCtrl().GetRect();
    list.Layout();
    EXPECT_EQ(list.GetContentCtrl().GetRect().top, contentBefore.top) << "no rows: nothing moves";
    EXPECT_FALSE(list.GetScrollBar().IsWindowVisible());

    TestRow* rows[] = {Add(list, 30), Add(list, 40), Add(list, 50)};
    // Row windows get their ids in the order they are added, starting at 1001.
    EXPECT_EQ(rows[0]->GetDlgCtrlID(), 1001);
    EXPECT_EQ(rows[1]->GetDlgCtrlID(), 1002);
    EXPECT_EQ(rows[0]->contentCalls, 1);
    EXPECT_EQ(rows[0]->GetListCtrl(), &list);
    list.Layout();

    const ZoScrollInfo info = list.GetScrollBar().GetScrollInfo();
    // The heights add up to 30 + 40 + 50 = 120, twice the page of 60, so the bar is needed. Its
    // line step is a tenth of the page, 6.
    EXPECT_EQ(list.GetContentHeight(), 120);
    EXPECT_EQ(info.range, 120u);
    EXPECT_EQ(info.page, 60u);
    EXPECT_EQ(list.GetScrollBar().GetLineStep(), 6);
    EXPECT_TRUE(list.GetScrollBar().IsWindowVisible());
    // The bar takes the 12 pixels of its picture and a gap of 5. Rows are therefore 200 - 17 = 183
    // wide.
    EXPECT_EQ(list.GetScrollBarSpace(), 12 + 5);
    const int tops[] = {0, 30, 70};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rows[i]->GetTop(), tops[i]);
        EXPECT_EQ(rows[i]->GetWidth(), kWidth - 17) << i;
    }
    const RECT bar = list.GetScrollBar().GetRect();
    // The bar stands at the right edge, from 188 to 200, and keeps 10 clear above and below: 10 to
    // 50 in a list 60 high.
    EXPECT_EQ(bar.left, kWidth - 12);
    EXPECT_EQ(bar.top, 10);
    EXPECT_EQ(bar.bottom, 50);
    EXPECT_EQ(list.GetContentCtrl().GetRect().bottom, 120);

    CZoCtrl_ListCtrl fitting;
    ASSERT_TRUE(Open(fitting, 60));
    // The heights add up to exactly the page, the limit at which no bar is needed and the rows
    // keep the full width.
    TestRow* small[] = {Add(fitting, 20), Add(fitting, 40)};
    fitting.Layout();
    EXPECT_FALSE(fitting.GetScrollBar().IsWindowVisible()) << "page 60 covers range 60";
    EXPECT_EQ(fitting.GetScrollBarSpace(), 0);
    EXPECT_EQ(small[1]->GetWidth(), kWidth);

    CZoCtrl_ListCtrl flat;
    // With no height there is no page to lay out for, so the row keeps the width it had before the
    // call.
    ASSERT_TRUE(Open(flat, 0));
    TestRow* untouched = Add(flat, 30);
    flat.Layout();
    EXPECT_EQ(untouched->GetWidth(), 500) << "a zero-high list lays nothing out";
}

TEST_F(ListTest, TheWheelScrollsByLineStepsFromTheListOrAnyWindowInsideIt)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ListCtrl list;
    ASSERT_TRUE(Open(list, 60));
    TestRow* first = Add(list, 30);
    Add(list, 40);
    Add(list, 50);
    list.Layout();
    const HWND window = list.GetSafeHwnd();
    // Notes the position at each call, so the test sees both how often the listener was told and
    // what it could read at that moment.
    struct Listener : IZoCtrl_ScrollBarHost
    {
        void OnScroll(CZoCtrl_ScrollBar* bar) override { positions.push_back(bar->GetScrollInfo().position); }
        std::vector<int> positions;
    } listener;
    list.SetScrollListener(&listener);

    const struct
    {
        int delta;
        // One notch of 120 moves one line step of 6, two notches 12. Half notches are not
        // symmetrical: -60 leaves the position at 6, while +60 goes up a whole step to 0. The last
        // turn finds the list already at the top.
        int position;
    } turns[] = {{-120, 6}, {-240, 18}, {240, 6}, {-60, 6}, {60, 0}, {120, 0}};
    for (const auto& t : turns)
    {
        Wheel(window, t.delta);
        EXPECT_EQ(list.GetScrollPos(), t.position) << t.delta;
        // Scrolling moves the content window up by the position, so its top is the negative
        // position.
        EXPECT_EQ(list.GetContentCtrl().GetRect().top, -t.position) << t.delta;
    }
    // Six turns, four entries: the turns that left the position at 6 and at 0 were not reported.
    EXPECT_EQ(listener.positions, (std::vector<int>{6, 18, 6, 0})) << "told of every move, not of a still turn";
    // Taken off before the scrolling below adds more positions, and because the listener, declared
    // after the list, is destroyed before it.
    list.SetScrollListener(nullptr);

    Wheel(first->child.GetSafeHwnd(), -120);
    EXPECT_EQ(list.GetScrollPos(), 6) << "sent to a row's child";
    // A posted message takes another way than a sent one: it waits in the queue until the pump
    // takes it out. Two notches from 6 must give 18 by this way too.
    ASSERT_TRUE(PostMessageW(first->child.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), 0));
    PumpPendingMessages();
    EXPECT_EQ(list.GetScrollPos(), 18) << "posted to a row's child, through the pump";
    ASSERT_TRUE(PostMessageW(first->GetSafeHwnd(), WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0));
    PumpPendingMessages();
    EXPECT_EQ(list.GetScrollPos(), 0) << "a scroll message inside the list goes to the bar";

    list.SetWheelScroll(false);
    Wheel(window, -120);
    EXPECT_EQ(list.GetScrollPos(), 0);
}

TEST_F(ListTest, RowModeMovesOneRowPerNotchAndKeepsTheTopRowAcrossALayout)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ListCtrl list;
    ASSERT_TRUE(Open(list, 60));
    list.SetScrollByRow(true);
    TestRow* first = Add(list, 30);
    Add(list, 40);
    Add(list, 50);
    Add(list, 20);
    list.Layout();
    const HWND window = list.GetSafeHwnd();

    const struct
    {
        int delta;
        int top;
        // The rows start at 0, 30, 70 and 120. A turn moves one row however large it is: -360 goes
        // from row 1 only to row 2. The last row can stand at the top even though its 20 pixels do
        // not fill the 60 of the list, and a further turn stays there.
        int position;
    } turns[] = {{120, 0, 0}, {-120, 1, 30}, {-360, 2, 70}, {-120, 3, 120}, {-120, 3, 120}, {240, 2, 70}};
    for (const auto& t : turns)
    {
        Wheel(window, t.delta);
        EXPECT_EQ(list.GetTopItemIndex(), t.top) << t.delta;
        EXPECT_EQ(list.GetScrollPos(), t.position) << t.delta;
    }

    // Row 2 now starts at 35 + 40 = 75. Keeping the old position of 70 would show the end of row
    // 1, so the layout has to work from the stored row and not from the pixels.
    first->height = 35;
    list.Layout();
    EXPECT_EQ(list.GetTopItemIndex(), 2);
    EXPECT_EQ(list.GetScrollPos(), 75) << "row 2 stays at the top after row 0 grew";

    CZoCtrl_ListCtrl single;
    ASSERT_TRUE(Open(single, 60));
    single.SetScrollByRow(true);
    // The row is higher than the list, so there would be pixels to scroll, but in row mode there
    // is no other row to move to.
    Add(single, 100);
    single.Layout();
    Wheel(single.GetSafeHwnd(), -120);
    EXPECT_EQ(single.GetScrollPos(), 0) << "one row: the wheel is not the list's";
}

TEST_F(ListTest, ASuppressedBarIsNeitherShownNorGivenRoomAndRowModeLaysOutAtTheStoredRow)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ListCtrl suppressed;
    ASSERT_TRUE(Open(suppressed, 60));
    // Set before the layout, because the layout decides on both the bar's visibility and the width
    // left for the rows.
    suppressed.GetScrollBar().SetSuppressed(true);
    TestRow* tall[] = {Add(suppressed, 50), Add(suppressed, 50)};
    suppressed.Layout();
    EXPECT_FALSE(suppressed.GetScrollBar().IsWindowVisible());
    EXPECT_EQ(suppressed.GetScrollBarSpace(), 0);
    EXPECT_EQ(tall[1]->GetWidth(), kWidth) << "range 100 over page 60 would need the bar";

    CZoCtrl_ListCtrl rows;
    ASSERT_TRUE(Open(rows, 60));
    rows.SetRowMode(true);
    for (const int height : {30, 40, 50, 20})
        Add(rows, height);
    rows.Layout();
    rows.ScrollToItem(2);
    ZoScrollInfo moved = rows.GetScrollBar().GetScrollInfo();
    // Moves the bar directly, without going through the list, so that the position (5) and the
    // stored row (2) disagree before the next layout.
    moved.position = 5;
    rows.GetScrollBar().SetScrollInfo(moved, true);
    EXPECT_EQ(rows.GetScrollPos(), 5);
    rows.Layout();
    // The stored row decides: row 2 starts at 30 + 40 = 70, and the content window moves there
    // with the bar.
    EXPECT_EQ(rows.GetScrollPos(), 70) << "the layout goes back to the top of the stored row";
    EXPECT_EQ(rows.GetTopItemIndex(), 2);
    EXPECT_EQ(rows.GetContentCtrl().GetRect().top, -70);
}

TEST_F(ListTest, SortingReordersAndRestacksTheRowsAndEveryRemovedRowIsTold)
{
    REQUIRE_DISPLAY();
    {
        CZoCtrl_ListCtrl list;
        ASSERT_TRUE(Open(list, 60));
        TestRow* three = Add(list, 30, 3);
        TestRow* oneA = Add(list, 10, 1);
        TestRow* two = Add(list, 20, 2);
        TestRow* oneB = Add(list, 40, 1);
        // Key 0 is neither of the row's own keys, so the base class answers.
        list.SortItems(0);
        EXPECT_EQ(list.GetItem(0), three) << "the base test keeps the order";
        list.SortItems(TestRow::kByKey);
        EXPECT_EQ(list.GetItem(0), oneA);
        EXPECT_EQ(list.GetItem(1), oneB);
        EXPECT_EQ(list.GetItem(2), two);
        EXPECT_EQ(list.GetItem(3), three);
        EXPECT_EQ(list.GetItem(4), nullptr);
        // After sorting, the heights from the top are 10, 40, 20 and 30, so the second row starts
        // at 10 and the last at 70. Sorting alone has to move the windows, as no Layout call comes
        // between.
        EXPECT_EQ(oneB->GetTop(), 10);
        EXPECT_EQ(three->GetTop(), 70);
        list.SortItems(TestRow::kNever);
        EXPECT_EQ(list.GetItemCount(), 4u) << "an inconsistent test ends";

        list.RemoveAllItems();
        EXPECT_EQ(m_removed, (std::vector<int>{1, 1, 2, 3}));
        EXPECT_EQ(list.GetItemCount(), 0u);
        // Left in the list on purpose: the block ends here, and the list's destructor must still
        // tell this row, which the check after the block reads.
        Add(list, 10, 7);
    }
    EXPECT_EQ(m_removed.back(), 7) << "the list's end tells its rows too";

    CZoCtrl_ListCtrl unmade;
    // The row can live on the stack because the list must refuse it. It has no removal notes,
    // since nothing may be removed from a list that took nothing.
    TestRow row(10, 0, 0, nullptr);
    EXPECT_FALSE(unmade.AddItem(&row, nullptr, true));
    EXPECT_EQ(row.GetListCtrl(), nullptr) << "a list without window takes no row";
    EXPECT_FALSE(unmade.AddItem(nullptr, nullptr, true));
}

TEST_F(ListTest, ItPaintsTheVisibleSliceOfItsRows)
{
    REQUIRE_DISPLAY();
    CZoCtrl_ListCtrl list;
    ASSERT_TRUE(Open(list, 60));
    // An opaque white ground makes a gap between rows show up as a colour that belongs to no row.
    list.SetTransparent(false);
    list.SetBackgroundColor(RGB(255, 255, 255));
    Add(list, 30, 0, RGB(255, 0, 0));
    TestRow* green = Add(list, 40, 0, RGB(0, 255, 0));
    Add(list, 50, 0, RGB(0, 0, 255));
    list.Layout();

    const struct
    {
        // The rows cover 0 to 29, 30 to 69 and 70 to 119 of the content. A probe reads content
        // line position + y: 40 + 5 = 45 is green, 40 + 35 = 75 is blue, and 60 + 59 = 119 is the
        // last line of the last row.
        int position;
        int y;
        COLORREF color;
    } probes[] = {{0, 5, RGB(255, 0, 0)},
                  {0, 35, RGB(0, 255, 0)},
                  {40, 5, RGB(0, 255, 0)},
                  {40, 35, RGB(0, 0, 255)},
                  {60, 59, RGB(0, 0, 255)}};
    for (const auto& p : probes)
    {
        // Going back to the start first makes the step below an absolute position, whatever the
        // probe before it left.
        list.ScrollToItem(0);
        list.GetScrollBar().LineDown(p.position);
        ASSERT_EQ(list.GetScrollPos(), p.position);
        // A new canvas for each probe, in a colour no row uses, so neither an earlier picture nor
        // an unpainted spot can pass for a row.
        const ToolkitTest::Canvas canvas(kWidth, 60, RGB(9, 9, 9));
        list.DrawTo(canvas.Dc(), 1.0f);
        EXPECT_EQ(canvas.At(20, p.y), p.color) << p.position << " at " << p.y;
    }
    // The last probe left the position at 60, which lies in row 1 (30 to 69).
    EXPECT_EQ(list.GetTopItemIndex(), 1) << "pixel mode walks the heights";
    EXPECT_TRUE(green->IsVisible());

    list.ScrollToItem(2);
    // Row 2 starts at 30 + 40 = 70. The list goes there even though the last full page starts at
    // 120 - 60 = 60.
    EXPECT_EQ(list.GetScrollPos(), 70);
    // The layout is not run again; scrolling by itself has to update which rows count as visible.
    // Row 0 ends at 30, well above 70.
    EXPECT_FALSE(list.GetItem(0)->IsVisible()) << "row 0 ends above the slice";
}
} // namespace
