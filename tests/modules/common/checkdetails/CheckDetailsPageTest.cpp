// The check-details page under the display, with a module of this process and
// a scripted product machine: column headers and sorting, rows made on growing
// and hidden on shrinking, expanding and the scroll clamp, ticks and the solve
// button, the overlay while the module runs, told from another thread, and
// where the parts draw when the page stands away from its parent's corner.
#include "framework/module/CheckModule.h"
#include "modules/common/checkdetails/view/DefaultCheckModuleGUICtrl.h"
#include "tests/framework/gui_module/HeadTestSupport.h"
#include "tests/support/PumpWait.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include "foundation/paths/InstallConfig.h"
#include "platform/Handles.h"
#include "platform/MessagePump.h"
#include "toolkit/SharedLibrary.h"
#include "toolkit/images/ZoImageCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// CreatePage() gives the page this sub-module index, and the overlay test sends its events with
// the same one.
constexpr int kSubModule = 2;

// The pixels of a picture that are more opaque than not.
int OpaquePixels(const CZoImage& image)
{
    // Each pixel takes four bytes with the opacity in the last. A picture without bits skips the
    // loop and counts as 0.
    const BYTE* bits = image.GetBits();
    int count = 0;
    for (int i = 0; bits != nullptr && i < image.GetWidth() * image.GetHeight(); ++i)
        count += bits[i * 4 + 3] > 128 ? 1 : 0;
    return count;
}

// Reads the control's own style bit instead of asking IsWindowVisible(), so a hidden parent does
// not change the answer. A control that has no window yet counts as not shown.
bool Shown(CWnd& control)
{
    return control.GetSafeHwnd() && (control.GetStyle() & WS_VISIBLE) != 0;
}

using TestSupport::PumpUntil;

// Checking and resolving do nothing here, so a run exists only as the state that the scripted
// machine reports. What is left to observe is how often the page asks for a new result.
class CountingModule : public CCheckModule
{
  public:
    CountingModule()
    {
        m_title = L"Cleaner";
        m_identifier = L"PageTest";
    }
    void ExecuteCheckInternal(int) override {}
    void ExecuteResolveInternal(int) override {}
    void UpdateResult() override { ++updates; }
    int updates = 0;
};

// The scripted machine that also lets hosts go, as the real one does.
class LeavingMachine : public ScriptedMachine
{
  public:
    void RemoveProductHost(CNorviProductHost* host) override { std::erase(hosts, host); }
};

class Parent : public CZoCtrl
{
  public:
    // The ASSERT macros of gtest need a function that returns void and so cannot stand in a
    // constructor. The outcome is kept in a field, which CreatePage() asserts on.
    Parent() { created = CreateControl(WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 400}, nullptr, 0); }
    bool created = false;
};

// The page works on pointers to module, details and machine, so a test can change these before or
// after CreatePage() and the page sees it. They are declared before the page and so are destroyed
// after it.
class CheckDetailsPageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitSharedLibrary());
        // Three categories, the second with four sub-entries; no count column.
        details.AddEntry(L"alpha", L"1", true, -1, true);
        // AddEntry() returns the index that sub-entries name as their parent, while -1 marks a
        // top-level entry. The problem counts 1, 4 and 2 are in a different order than the names,
        // so sorting by either column gives a different first row.
        const int32_t beta = details.AddEntry(L"beta", L"4", true, -1, true);
        for (const wchar_t* name : {L"b0", L"b1", L"b2", L"b3"})
            details.AddEntry(name, L"1", true, beta, true);
        details.AddEntry(L"gamma", L"2", true, -1, true);
        details.SetLabels(L"Category", L"", L"Problems", L"Repair");
        // Starts as a finished check, so that the overlay is hidden until a test sets a running
        // state.
        machine.subModuleState = ModuleState::kChecked;
        machine.result.resultLevel = 10.0;
    }
    void TearDown() override
    {
        // The child window goes before its parent, and both go before the shared library that
        // SetUp() started is shut down.
        page.reset();
        parent.reset();
        ShutdownSharedLibrary();
    }
    void CreatePage(int height, int left = 0)
    {
        parent = std::make_unique<Parent>();
        ASSERT_TRUE(parent->created);
        page = std::make_unique<CDefaultCheckModuleGUICtrl>(&module, &details, RECT{231, 374, 266, 409});
        // The machine and both indexes are in place before OnHostAssigned() is called, and that
        // comes before the window is made.
        page->m_productMachine = &machine;
        page->m_productIndex = 0;
        page->m_subModuleIndex = kSubModule;
        page->OnHostAssigned();
        // The left edge moves the page but the width stays 800, so a test can count on 800 as the
        // page's right edge at any place.
        ASSERT_TRUE(page->CreateControl(WS_CHILD | WS_VISIBLE, RECT{left, 0, left + 800, height}, parent.get(), 5));
    }
    void Resize(int height)
    {
        // This also moves the page to its parent's corner, so a page made with another left edge
        // would not stay there. Pumping afterwards lets messages posted by the resize arrive
        // before the test looks at the rows.
        page->SetWindowPos(nullptr, 0, 0, 800, height, SWP_NOZORDER);
        PumpPendingMessages();
    }
    // The rows' room: the page height below the head, margin and header.
    int Room(int height) { return height - (page->Head().GetBottom() + 13 + 23); }
    CZoCtrl_Button& Column(int column) { return page->ColumnButton(column); }

    CountingModule module;
    CCheckDetails details;
    LeavingMachine machine;
    std::unique_ptr<Parent> parent;
    std::unique_ptr<CDefaultCheckModuleGUICtrl> page;
};
} // namespace

TEST_F(CheckDetailsPageTest, AnEmptyCountLabelMeansNoCountColumn)
{
    REQUIRE_DISPLAY();
    CreatePage(300);
    // The columns are numbered name 0, count 1, additional 2 and selection 3. The numbers stay the
    // same when a column is left out, which then simply has no window.
    EXPECT_EQ(Column(1).GetSafeHwnd(), nullptr);
    ASSERT_NE(Column(2).GetSafeHwnd(), nullptr);
    EXPECT_EQ(Column(0).GetRight(), Column(2).GetLeft()) << "the name reaches the additional column";
    EXPECT_EQ(Column(3).GetRight(), 800 - page->ScrollBar().GetBarWidth() - 10);
    ASSERT_GT(page->GetRowCount(), 0u);
    EXPECT_EQ(page->GetRow(0)->CountLabel().GetSafeHwnd(), nullptr);
    ASSERT_EQ(machine.hosts.size(), 2u) << "the head and the page follow the product";
    // The page ends here while the machine still lives, so a host that failed to sign off would
    // remain in the list.
    page.reset();
    EXPECT_TRUE(machine.hosts.empty()) << "no product event reaches the page or its head once they are gone";
}

namespace
{
// Where a part lands on the window that paints it: its place in its draw target.
RECT DrawnRect(CZoCtrl& part, HWND* target)
{
    // A part without a draw target gives a null handle, and its rectangle then stays in screen
    // coordinates.
    CWnd* on = part.GetDrawTarget();
    *target = on != nullptr ? on->GetSafeHwnd() : nullptr;
    RECT rect{};
    ::GetWindowRect(part.GetSafeHwnd(), &rect);
    // A RECT is two points in a row, so a count of 2 converts both corners from the screen to the
    // target window.
    MapWindowPoints(nullptr, *target, reinterpret_cast<POINT*>(&rect), 2);
    const RECT offset = part.GetDrawOffset();
    return RECT{rect.left + offset.left, rect.top + offset.top, rect.right + offset.right, rect.bottom + offset.bottom};
}
} // namespace

// The page paints itself, and the page stack puts it beside the tabs, not at its parent's corner: its
// header, rows and check boxes must land where they stand in the page, not shifted by its place.
TEST_F(CheckDetailsPageTest, APageAwayFromItsParentsCornerDrawsItsPartsWhereTheyStand)
{
    REQUIRE_DISPLAY();
    // Any place but 0 will do: at 0 a part shifted by the page's place would look right. With 70,
    // a row expected at 10 would land at 80 if that place were wrongly added.
    constexpr int kLeft = 70;
    CreatePage(300, kLeft);
    ASSERT_GT(page->GetVisibleRowCount(), 0u);
    CCheckDetailListItemCtrl& row = *page->GetRow(0);
    struct Part
    {
        const char* name;
        CZoCtrl* control;
    } parts[] = {
        {"name column", &Column(0)},      {"selection column", &Column(3)}, {"first row", &row},
        {"its tick", &row.ActivateBox()}, {"its name", &row.NameLabel()},   {"scroll bar", &page->ScrollBar()}};
    for (const Part& part : parts)
    {
        HWND target = nullptr;
        const RECT drawn = DrawnRect(*part.control, &target);
        EXPECT_EQ(target, page->GetSafeHwnd()) << part.name << " draws on the page's own window";
        EXPECT_GE(drawn.left, 0) << part.name;
        EXPECT_LE(drawn.right, 800) << part.name << " lies inside the page";
    }
    HWND target = nullptr;
    // The rows start where the header band does, at the page's left margin.
    EXPECT_EQ(DrawnRect(row, &target).left, 10);
    EXPECT_EQ(DrawnRect(Column(3), &target).right, DrawnRect(row, &target).right);
    EXPECT_LE(DrawnRect(row.ActivateBox(), &target).right, DrawnRect(Column(3), &target).right);
}

TEST_F(CheckDetailsPageTest, ColumnClicksSortDescendingThenAscending)
{
    REQUIRE_DISPLAY();
    CreatePage(300);
    EXPECT_STREQ(Column(0).GetLabelText(0).GetString(), L"Category");
    // A new page is sorted by name, ascending. The first click on that same column therefore turns
    // the order round, and gamma comes first.
    EXPECT_EQ(page->GetSortMark(0), SortMark::kUp);
    EXPECT_EQ(page->GetSortMark(3), SortMark::kNone);

    ::SendMessageW(page->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CDefaultCheckModuleGUICtrl::kNameColumnId, 0),
                   reinterpret_cast<LPARAM>(Column(0).GetSafeHwnd()));
    EXPECT_EQ(page->GetSortMark(0), SortMark::kDown);
    EXPECT_EQ(page->GetSortMark(2), SortMark::kNone);
    // The details themselves are reordered, not just the rows, so the entry index 0 now means
    // another category. The -1 asks for the entry and not for one of its sub-entries.
    EXPECT_EQ(details.GetName(0, -1, true), L"gamma");
    EXPECT_STREQ(page->GetRow(0)->NameLabel().GetText().GetString(), L"gamma");

    page->OnColumnClicked(0);
    EXPECT_EQ(page->GetSortMark(0), SortMark::kUp);
    EXPECT_EQ(details.GetName(0, -1, true), L"alpha");

    // A column that was not the sorted one starts descending, so the counts run 4, 2, 1 and the
    // name column loses its mark.
    page->OnColumnClicked(2);
    EXPECT_EQ(page->GetSortMark(2), SortMark::kDown);
    EXPECT_EQ(page->GetSortMark(0), SortMark::kNone);
    EXPECT_EQ(details.GetName(0, -1, true), L"beta") << "4 problems first";
}

// The product's font has no glyph for the marks, so a mark among the header's
// characters would show as the font's missing-glyph box: the header's text
// holds only glyphs the font has, and its mark is the atlas's art, drawn in
// the room before the label's text.
TEST_F(CheckDetailsPageTest, EveryHeaderShowsItsMarkAsArtAndNoMissingGlyph)
{
    REQUIRE_DISPLAY();
    CreatePage(300);
    const std::wstring atlasFile = GetGrafixImagePath().GetPathString().GetString();
    // The font lies beside the atlas: the path is kept up to and including its last backslash, and
    // the font's file name is put after it.
    const std::wstring fontFile = atlasFile.substr(0, atlasFile.find_last_of(L'\\') + 1) + L"Roboto-Regular.ttf";
    // FR_PRIVATE limits the font to this process. Removing it below needs the same path and the
    // same flag.
    ASSERT_GT(AddFontResourceExW(fontFile.c_str(), FR_PRIVATE, nullptr), 0);
    const UniqueDC dc(CreateCompatibleDC(nullptr));
    const UniqueFont font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Roboto"));
    const HGDIOBJ old = SelectObject(dc.Get(), font.Get());
    // With this flag GetGlyphIndicesW() writes 0xFFFF for each character the selected font has no
    // glyph for, so counting that value counts the gaps.
    const auto missingGlyphs = [&](const std::wstring& text) {
        std::vector<WORD> glyphs(text.size());
        (void)GetGlyphIndicesW(dc.Get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                               GGI_MARK_NONEXISTING_GLYPHS);
        return std::count(glyphs.begin(), glyphs.end(), static_cast<WORD>(0xFFFF));
    };
    // This proves the check itself: if another font had been selected that does have these marks,
    // the zeros expected below would mean nothing.
    EXPECT_EQ(missingGlyphs(L"\u25B2\u25BC\u25C7"), 3) << "the glyph check sees what the font lacks";
    // Column 1 is left out because the empty count label gives it no window.
    for (const int column : {0, 2, 3})
    {
        const std::wstring label = Column(column).GetLabelText(0).GetString();
        EXPECT_EQ(missingGlyphs(label), 0) << "column " << column << ": " << std::string(label.begin(), label.end());
        const RECT mark = page->SortMarkRect(column);
        EXPECT_EQ(mark.right - mark.left, kSortMarkWidth) << column;
        EXPECT_GE(mark.left, Column(column).GetLeft()) << column;
        EXPECT_LE(mark.right, Column(column).GetLeft() + Column(column).GetWidth()) << column;
        EXPECT_GE(mark.top, Column(column).GetTop()) << column;
    }
    // A font must not be deleted while a device context has it selected, so the old one goes back
    // before the UniqueFont ends.
    SelectObject(dc.Get(), old);
    RemoveFontResourceExW(fontFile.c_str(), FR_PRIVATE, nullptr);

    CZoImage* atlas = GetCachedImageFile(atlasFile.c_str());
    ASSERT_NE(atlas, nullptr);
    for (const SortMark mark : {SortMark::kUp, SortMark::kDown, SortMark::kNone})
    {
        CZoImage* part = GetCachedImagePart(atlas, SortMarkPart(mark));
        ASSERT_NE(part, nullptr);
        EXPECT_GT(OpaquePixels(*part), 8) << static_cast<int>(mark);
    }
}

TEST_F(CheckDetailsPageTest, RowsAreMadeOnGrowingAndHiddenOnShrinking)
{
    REQUIRE_DISPLAY();
    CreatePage(300);
    // With a head of 70 pixels, the room is 300 - 106 = 194, which holds four whole rows of 40. At
    // height 400 it is 294, enough for seven.
    const size_t made = page->GetRowCount();
    EXPECT_EQ(made, static_cast<size_t>(Room(300) / 40));
    EXPECT_EQ(page->GetRow(0)->GetBackgroundColor(), 0xF0F0F0u);
    EXPECT_EQ(page->GetRow(1)->GetBackgroundColor(), 0xFFFFFFu);
    // Kept to show that resizing reuses the row controls: the same address must stand at row 0
    // after shrinking and after growing.
    CCheckDetailListItemCtrl* first = page->GetRow(0);

    Resize(170);
    EXPECT_EQ(page->GetRowCount(), made) << "shrinking keeps the rows";
    // At 170 the room is 64. The rows starting at 0 and 40 begin inside it and stay visible, the
    // ones at 80 and 120 are hidden.
    EXPECT_LT(page->GetVisibleRowCount(), made);
    EXPECT_FALSE(Shown(*page->GetRow(made - 1)));
    EXPECT_EQ(page->GetRow(0), first);

    Resize(400);
    EXPECT_EQ(page->GetRowCount(), static_cast<size_t>(Room(400) / 40));
    EXPECT_EQ(page->GetRow(0), first);
}

TEST_F(CheckDetailsPageTest, ExpandingAddsTheSubEntriesAndCollapsingPullsTheScrollBack)
{
    REQUIRE_DISPLAY();
    CreatePage(70 + 13 + 23 + 3 * 40); // the head, the margin, the header and three rows
    ASSERT_EQ(page->GetVisibleRowCount(), 3u);
    EXPECT_EQ(page->GetLineCount(), 3);
    CCheckDetailListItemCtrl& beta = *page->GetRow(1);
    ASSERT_EQ(beta.GetEntry(), 1);
    EXPECT_TRUE(Shown(beta.DetailsBox()));
    EXPECT_FALSE(Shown(page->GetRow(0)->DetailsBox()));

    ::SendMessageW(beta.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CCheckDetailListItemCtrl::kDetailsBoxId, 0),
                   reinterpret_cast<LPARAM>(beta.DetailsBox().GetSafeHwnd()));
    EXPECT_EQ(page->GetLineCount(), 7);
    EXPECT_EQ(page->GetRow(2)->GetEntry(), 1);
    EXPECT_EQ(page->GetRow(2)->GetSub(), 0);
    EXPECT_STREQ(page->GetRow(2)->NameLabel().GetText().GetString(), L"b0");

    page->SetScrollPosition(100);
    page->Layout();
    EXPECT_EQ(page->GetScrollPosition(), 4) << "the last line at the bottom";
    EXPECT_EQ(page->GetRow(2)->GetEntry(), 2);

    // A click on a sub-entry's row closes the entry it belongs to. Three lines then fit in three
    // rows, so the only scroll position left is 0.
    page->OnDetailsClicked(*page->GetRow(1)); // the row at line 5 shows sub-entry 3 of beta
    EXPECT_EQ(page->GetLineCount(), 3);
    EXPECT_EQ(page->GetScrollPosition(), 0);
}

TEST_F(CheckDetailsPageTest, UntickingTheOnlyActiveSubEntryUnticksTheEntryAndDisablesSolve)
{
    REQUIRE_DISPLAY();
    CCheckDetails single;
    const int32_t entry = single.AddEntry(L"only", L"2", true, -1, true);
    single.AddEntry(L"a", L"1", true, entry, true);
    single.AddEntry(L"b", L"1", false, entry, true);
    // The page will point at the fixture's details, so the new entries have to be copied into that
    // object. The labels follow after, since the assignment replaces what SetUp() put there.
    details = single;
    details.SetLabels(L"Category", L"", L"Problems", L"Repair");
    CreatePage(300);
    page->OnDetailsClicked(*page->GetRow(0));
    CCheckDetailListItemCtrl& sub = *page->GetRow(1);
    ASSERT_EQ(sub.GetSub(), 0);
    EXPECT_TRUE(sub.ActivateBox().GetCheck());
    // Making the page and opening the entry may already have asked for updates, so only the
    // difference made by the click is tested.
    const int before = module.updates;

    ::SendMessageW(sub.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(CCheckDetailListItemCtrl::kActivateBoxId, 0),
                   reinterpret_cast<LPARAM>(sub.ActivateBox().GetSafeHwnd()));
    // Sub-entry b was inactive from the start, so unticking a leaves no active one and the entry
    // itself turns inactive.
    EXPECT_FALSE(details.IsActive(0, -1, true));
    EXPECT_FALSE(page->GetRow(0)->ActivateBox().GetCheck()) << "every row is rebound";
    EXPECT_FALSE(sub.ActivateBox().GetCheck());
    EXPECT_EQ(module.updates, before + 1);
    EXPECT_FALSE(IsWindowEnabled(page->Head().SolveButton().GetSafeHwnd()));
}

TEST_F(CheckDetailsPageTest, TheOverlayShowsWhileTheModuleRuns)
{
    REQUIRE_DISPLAY();
    CreatePage(300);
    EXPECT_FALSE(Shown(page->Overlay()));
    const struct
    {
        int state;
        bool overlay;
    } cases[] = {{ModuleState::kChecking, true},
                 {ModuleState::kChecked, false},
                 {ModuleState::kResolving, true},
                 {ModuleState::kResolveAborted, false}};
    for (const auto& c : cases)
    {
        // The state is set before the thread starts, so the event finds it in place. The thread is
        // joined before any message is pumped, so OnProgress() must not wait for the page's own
        // thread, or both would hang. The overlay changes only once the pump runs.
        machine.subModuleState = c.state;
        std::thread action([&] { page->ProductEvents().OnProgress(nullptr, kSubModule); });
        action.join();
        EXPECT_TRUE(PumpUntil([&] { return Shown(page->Overlay()) == c.overlay; })) << c.state;
    }
    machine.subModuleState = ModuleState::kChecking;
    page->ProductEvents().OnProgress(nullptr, kSubModule);
    ASSERT_TRUE(PumpUntil([&] { return Shown(page->Overlay()); }));
    // Opens beta during the run, so that the fall from 7 lines back to 3 shows the list was reset.
    page->OnDetailsClicked(*page->GetRow(1));
    ASSERT_EQ(page->GetLineCount(), 7);
    // The machine still says kChecking here, so the overlay has to go because of the end event and
    // not because of a state read again.
    std::thread end([&] { page->ProductEvents().OnCheckEnd(nullptr, kSubModule); });
    end.join();
    EXPECT_TRUE(PumpUntil([&] { return !Shown(page->Overlay()); }));
    EXPECT_EQ(page->GetLineCount(), 3) << "the list starts over after a run";
}
