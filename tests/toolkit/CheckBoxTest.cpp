// The check box: the sheet of eight box cells, the toggle that comes before
// the parent's notification, and the text moved clear of the box.
#include "tests/support/SandboxFolder.h"
#include "tests/toolkit/ButtonTestSupport.h"
#include "tests/toolkit/ToolkitTestSupport.h"
#include "toolkit/controls/ZoCheckBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using ToolkitTest::Canvas;
using ToolkitTest::CommandParent;
using CheckBoxTest = ToolkitTest::SharedResources;

// Writes sheets in which the colour of a cell tells its place, loads them into a check box and
// reads back cell size, painted pixels, text colour and label position. The check flag picks the
// column of the sheet and the mouse state picks the row. The cutting rule is also tested alone,
// without a window. The click test reads the flag from inside the parent's handler, which shows
// the order of toggle and notification.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr UINT kBoxId = 41;

// A sheet whose eight cells are each one solid colour: red grows with the
// column, green with the row.
COLORREF CellColor(int column, int row)
{
    // Red is 40 or 240 and green is 30, 90, 150 or 210, so the eight cells all differ and no
    // channel passes 255. Column 1, row 3 gives 240, 210, 90.
    return RGB(40 + 200 * column, 30 + 60 * row, 90);
}

// Also draws sheets that cannot be cut evenly, since the tests need such files to be refused.
// Returns the full path of the written picture.
std::wstring WriteSheet(const TestSupport::SandboxFolder& sandbox, const wchar_t* name, int width, int height)
{
    std::vector<Gdiplus::ARGB> pixels;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // Turns the pixel's place into a cell: with a height of 80, y = 59 gives 236 / 80 = 2
            // and y = 60 gives 3. With a height of 78 the last row, y = 77, still gives 308 / 78 =
            // 3.
            const COLORREF c = CellColor(x < width / 2 ? 0 : 1, std::min(3, y * 4 / height));
            // COLORREF holds red in its lowest byte while ARGB holds blue there, so the channels
            // are taken apart and packed again instead of copying the number.
            pixels.push_back(Gdiplus::Color::MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    const std::wstring path = sandbox.Path(name);
    ToolkitTest::WritePng(path, width, height, pixels);
    return path;
}

// Needs no window and no display, hence a plain TEST. The width must divide by two and the height
// by four; -2 is even, so that case fails on its sign alone. Right and bottom are exclusive:
// column 1, row 3 of a 40 by 80 sheet is 20, 60, 40, 80.
TEST(CheckSheet, CellsAreTwoColumnsOfFourRowsAndOddOrUnevenSheetsAreRefused)
{
    const struct
    {
        int width, height, column, row;
        bool cut;
        RECT cell;
    } cases[] = {
        {40, 80, 0, 0, true, {0, 0, 20, 20}},
        {40, 80, 1, 3, true, {20, 60, 40, 80}},
        {40, 80, 1, 1, true, {20, 20, 40, 40}},
        {41, 80, 0, 0, false, {}},
        {40, 78, 0, 0, false, {}},
        {-2, 80, 0, 0, false, {}},
    };
    for (const auto& c : cases)
    {
        RECT cell{};
        EXPECT_EQ(CheckSheetCell(c.width, c.height, c.column, c.row, &cell), c.cut) << c.width << "x" << c.height;
        // The cell is compared only after a successful cut; nothing is required of it after a
        // refusal.
        if (c.cut)
        {
            EXPECT_TRUE(EqualRect(&cell, &c.cell)) << c.column << "," << c.row;
        }
    }
}

TEST_F(CheckBoxTest, TheBoxIsTheCellOfItsFlagAndStateAndBadSheetsAreRefused)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder sandbox;
    const std::wstring sheet = WriteSheet(sandbox, L"sheet.png", 40, 80);
    CommandParent parent;
    CZoCtrl_CheckBox box;
    ASSERT_TRUE(box.Create(L"", kChild, RECT{0, 0, 200, 20}, &parent, kBoxId));
    EXPECT_EQ(box.GetCheckImageHeight(), -1);

    // Three refusals: an odd width, a height that does not divide by four, and a file that is not
    // there. They run before the good sheet is loaded, so the -1 shows that nothing of a refused
    // sheet is kept.
    for (const auto& [name, width, height] :
         {std::tuple{L"wide.png", 41, 80}, std::tuple{L"short.png", 40, 78}, std::tuple{L"none.png", 0, 0}})
    {
        // A width of 0 marks the missing file: only its path is formed and no picture is written.
        const std::wstring path = width ? WriteSheet(sandbox, name, width, height) : sandbox.Path(name);
        EXPECT_FALSE(box.SetCheckImages(path.c_str(), RECT{})) << width << "x" << height;
        EXPECT_EQ(box.GetCheckImageHeight(), -1) << width << "x" << height;
    }

    ASSERT_TRUE(box.SetCheckImages(sheet.c_str(), RECT{}));
    EXPECT_EQ(box.GetCheckImageWidth(), 20);
    EXPECT_EQ(box.GetCheckImageHeight(), 20);
    for (const bool checked : {false, true})
    {
        box.SetCheck(checked);
        for (int state = 0; state < 4; ++state)
        {
            box.SetState(state);
            const Canvas canvas(200, 20, RGB(255, 255, 255));
            box.PaintContent(canvas.Dc(), RECT{0, 0, 200, 20}, 1.0f);
            // (10, 10) is the middle of the 20 by 20 cell at the left edge of the box.
            EXPECT_EQ(canvas.At(10, 10), CellColor(checked ? 1 : 0, state)) << checked << " " << state;
        }
    }

    // In the normal state a checked box has its own text colour.
    box.SetState(CZoCtrl::kStateNormal);
    // The loop above ended with the flag set, so this colour must not show yet: the label gets
    // white, the checked colour in force until SetCheckedTextColor changes it. PaintContent is
    // what hands the colour to the label, so a paint has to come before each reading.
    box.SetTextColor(RGB(10, 20, 30));
    const Canvas canvas(200, 20, RGB(255, 255, 255));
    box.PaintContent(canvas.Dc(), RECT{0, 0, 200, 20}, 1.0f);
    EXPECT_EQ(box.GetLabel(0)->GetTextColor(), RGB(255, 255, 255));
    box.SetCheckedTextColor(RGB(1, 2, 3), 0);
    box.PaintContent(canvas.Dc(), RECT{0, 0, 200, 20}, 1.0f);
    EXPECT_EQ(box.GetLabel(0)->GetTextColor(), RGB(1, 2, 3));
    box.SetCheck(false);
    box.PaintContent(canvas.Dc(), RECT{0, 0, 200, 20}, 1.0f);
    EXPECT_EQ(box.GetLabel(0)->GetTextColor(), RGB(10, 20, 30));
}

TEST_F(CheckBoxTest, AClickTogglesTheFlagBeforeTheParentHearsOfIt)
{
    REQUIRE_DISPLAY();
    CommandParent parent;
    CZoCtrl_CheckBox box;
    ASSERT_TRUE(box.Create(L"Check at start", kChild, RECT{10, 10, 210, 30}, &parent, kBoxId));
    // Both texts are equal, so the caption must read the same after the toggles.
    box.SetCheckTexts(L"Check at start", L"Check at start");
    std::vector<bool> seen;
    // Runs within the parent's OnCommand, before the click returns. A flag that changed only after
    // the notification would be recorded as false, true instead of true, false.
    parent.onCommand = [&] { seen.push_back(box.GetCheck()); };
    const HWND window = box.GetSafeHwnd();
    const auto click = [&] {
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    };

    click();
    click();
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_EQ(parent.codes, (std::vector<WORD>{0, 0}));
    EXPECT_EQ(box.GetText(), CString(L"Check at start"));

    parent.Clear();
    seen.clear();
    // Sends one notification with the same id and window as a click does, and again the flag is
    // already set when the parent reads it.
    box.SetCheckAndNotify(true);
    EXPECT_EQ(seen, std::vector<bool>{true});
    ASSERT_EQ(parent.senders.size(), 1u);
    EXPECT_EQ(parent.senders[0], std::make_pair(kBoxId, window));

    parent.Clear();
    // The flag is still true from the call above, so a click that got through would turn it to
    // false and be noticed.
    box.EnableWindow(false);
    click();
    EXPECT_TRUE(box.GetCheck()) << "a disabled box keeps its flag";
    EXPECT_TRUE(parent.codes.empty()) << "and tells nobody";
}

// The shift adds up over the calls: each accepted sheet adds its cell width of 20, so the second
// one brings the text to the gap plus 40 although the box shows one cell. Setting a sheet before
// the window exists counts as well.
TEST_F(CheckBoxTest, EachSheetMovesTheTextFurtherRight)
{
    REQUIRE_DISPLAY();
    const TestSupport::SandboxFolder sandbox;
    const std::wstring sheet = WriteSheet(sandbox, L"sheet.png", 40, 80);
    CommandParent parent;
    CZoCtrl_CheckBox box;
    ASSERT_TRUE(box.SetCheckImages(sheet.c_str(), RECT{}));
    ASSERT_TRUE(box.Create(L"Details", kChild, RECT{0, 0, 200, 20}, &parent, kBoxId));
    EXPECT_EQ(box.GetLabel(0)->GetRect().left, CZoCtrl_CheckBox::kBoxTextGap + 20);
    ASSERT_TRUE(box.SetCheckImages(sheet.c_str(), RECT{}));
    box.Layout();
    EXPECT_EQ(box.GetLabel(0)->GetRect().left, CZoCtrl_CheckBox::kBoxTextGap + 40);
}
} // namespace
