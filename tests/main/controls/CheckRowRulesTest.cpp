// The check row's rules without windows: buttons of module and summary rows,
// the level bar and result, the menu, event labels and the layout.
#include "main/controls/rows/CheckRowRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace CheckRow;

char Mark(Change change)
{
    return change == Change::Keep ? '.' : change == Change::On ? '+' : '-';
}

// "solve scan cancel details menu stop", each button shown then enabled: "+- .. -- + 1 1".
std::string Describe(const Buttons& b)
{
    std::string text;
    for (const ButtonChange& c : {b.solve, b.scan, b.cancel})
        text += std::string{Mark(c.shown), Mark(c.enabled), ' '};
    return text + Mark(b.details) + ' ' + (b.menuEnabled ? '1' : '0') + ' ' + (b.stopCancelAnimation ? '1' : '0');
}

constexpr int kIdle = 1;
constexpr int kBusy = 5;

TEST(CheckRowRules, ModuleRowButtonsFollowStatesFlagsAndTheProductsState)
{
    const struct
    {
        int s, p, f;
        bool ownPage;
        double level;
        const char* expected;
    } cases[] = {
        // Never run: scan, enabled while the product is idle; details only with 0x40 and a page.
        {0, kIdle, 0x21, true, 0, "-- ++ -- - 1 1"},
        {0, kBusy, 0x21, true, 0, "-- +- -- - 0 1"},
        {0, kIdle, 0x40, true, 0, "-- ++ -- + 1 1"},
        {0, kIdle, 0x40, false, 0, "-- ++ -- - 1 1"},
        {3, kIdle, 0x21, true, 0, "-- ++ -- + 1 1"},
        // Finished: solve, enabled with problems.
        {1, kIdle, 0x21, false, 30, "++ -- -- . 1 1"},
        {1, kIdle, 0x21, false, 0, "+- -. -. . 1 1"},
        {1, kIdle, 0x21, true, 0, "+- -. -. + 1 1"},
        {1, kBusy, 0x21, false, 30, "+- -- -- . 0 1"},
        {2, kIdle, 0x21, false, 12, "++ -- -- . 1 1"},
        {4, kIdle, 0x21, false, 0, "+- -. -. . 1 1"},
        // 0x02: the solve opens the page, so it stays enabled, also at level 0.
        {1, kIdle, 0x02, false, 0, "++ -- -- . 1 1"},
        {2, kIdle, 0x02, true, 0, "++ -- -- + 1 1"},
        // 0x100: solve after a check without problems, not after a resolve.
        {1, kIdle, 0x100, false, 0, "++ -- -- . 1 1"},
        {2, kIdle, 0x100, false, 0, "+- -. -. . 1 1"},
        // Working: cancel; details stay only with 0x20 and 0x40 and a page.
        {5, kBusy, 0x21, true, 0, "-- -- ++ - 0 0"},
        {6, kBusy, 0x60, true, 0, "-- -- ++ + 0 0"},
        {5, kBusy, 0x40, true, 0, "-- -- ++ - 0 0"},
        // A sub-module without an info record.
        {1, kIdle, kFlagsUnknown, false, 0, "+- -. -. . 1 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(ModuleRowButtons(c.s, c.p, c.f, c.ownPage, c.level)), c.expected)
            << "s=" << c.s << " p=" << c.p << " f=0x" << std::hex << c.f << " page=" << c.ownPage
            << " level=" << c.level;
}

TEST(CheckRowRules, TheSummaryRowCountsOnlyEnabledSubModules)
{
    const struct
    {
        std::vector<int> enabledStates;
        int p;
        bool resolvable;
        const char* expected;
    } cases[] = {
        // The only enabled one disabled: scan-all shown, all three disabled.
        {{}, kIdle, true, "-- +- -- . 0 0"},     {{0, 0}, 0, true, "-- ++ -- . 0 1"},
        {{0, 1}, kIdle, true, "++ -- -- . 0 1"}, {{0, 1}, kIdle, false, "-- ++ -- . 0 1"},
        {{1, 4}, kBusy, true, "+- -. -. . 0 0"}, {{1, 5}, kBusy, true, "-- -- ++ . 0 0"},
        {{3}, kIdle, true, "++ -- -- . 0 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(SummaryRowButtons(c.enabledStates, c.p, c.resolvable)), c.expected)
            << c.enabledStates.size() << " p=" << c.p;
}

TEST(CheckRowRules, TheLevelShowsRedFromOneGreenFullEmptyWhenUnmeasuredAndProgressWhileWorking)
{
    const struct
    {
        int kind, s, f;
        bool earlier;
        double level, progress;
        LevelView expected;
        bool unmeasured = false;
    } cases[] = {
        {kModuleRow, 1, 0x21, true, 0.3, 0, {Change::On, Change::On, Fill::Red, 1, ResultText::Result, 0.3}},
        {kModuleRow, 1, 0x21, true, 57.9, 0, {Change::On, Change::On, Fill::Red, 57, ResultText::Result, 57.9}},
        {kModuleRow, 2, 0x21, true, 0, 0, {Change::On, Change::On, Fill::Green, 100, ResultText::Result, 0}},
        {kModuleRow, 1, 0x21, true, 250, 0, {Change::On, Change::On, Fill::Red, 100, ResultText::Result, 250}},
        // Aborted: the earlier result as a finished run, else an empty bar and text.
        {kModuleRow, 3, 0x21, true, 12, 40, {Change::On, Change::On, Fill::Red, 12, ResultText::Result, 12}},
        {kModuleRow, 3, 0x21, false, 12, 40, {Change::Keep, Change::Keep, Fill::Keep, 0, ResultText::Empty, 0}},
        // A check the module ended itself without a level: its result says why beside an
        // empty bar, never the full bar of a check that found nothing.
        {kModuleRow, 3, 0x21, true, 0, 100, {Change::On, Change::On, Fill::Keep, 0, ResultText::Result, 0}, true},
        {kModuleRow, 3, 0x21, false, 7, 100, {Change::On, Change::On, Fill::Keep, 0, ResultText::Result, 0}, true},
        // A resolve that stopped keeps the level its check measured.
        {kModuleRow, 4, 0x21, true, 0, 0, {Change::On, Change::On, Fill::Green, 100, ResultText::Result, 0}, true},
        // 0x04 hides the bar and counts the level as 0; 0x80 keeps the result.
        {kModuleRow, 1, 0x04, true, 30, 0, {Change::Off, Change::Off, Fill::Green, 100, ResultText::Result, 0}},
        {kModuleRow, 1, 0x84, true, 30, 0, {Change::Off, Change::On, Fill::Green, 100, ResultText::Result, 0}},
        // Working or never run: the progress, rounded up, below 1 as 0.
        {kModuleRow, 5, 0x21, false, 0, 41.2, {Change::On, Change::Keep, Fill::Keep, 42, ResultText::Empty, 0}},
        {kModuleRow, 0, 0x21, false, 0, 0.5, {Change::On, Change::Keep, Fill::Keep, 0, ResultText::Empty, 0}},
        // Rows without a sub-module take the product's level and show or hide nothing.
        {kSummaryRow, 1, kFlagsUnknown, true, 8, 0, {Change::Keep, Change::Keep, Fill::Red, 8, ResultText::Keep, 8}},
        {kSummaryRow,
         5,
         kFlagsUnknown,
         true,
         8,
         30,
         {Change::Keep, Change::Keep, Fill::Keep, -1, ResultText::Empty, 0}},
    };
    for (const auto& c : cases)
    {
        const LevelView v = LevelViewFor(c.kind, c.s, c.f, c.earlier, c.level, c.progress, c.unmeasured);
        EXPECT_EQ(v, c.expected) << "kind=" << c.kind << " s=" << c.s << " level=" << c.level
                                 << " unmeasured=" << c.unmeasured << " -> bar " << static_cast<int>(v.bar)
                                 << " result " << static_cast<int>(v.result) << " fill " << static_cast<int>(v.fill)
                                 << " pos " << v.position << " text " << static_cast<int>(v.text);
    }
}

TEST(CheckRowRules, MenuEntriesKeepFixedActionNumbersAndLabelsTheirUnderscores)
{
    EXPECT_EQ(MenuEntries(false, true),
              (std::vector<CString>{L"IDS_PRODUCTCTRL_MENU_RESCAN", L"IDS_PRODUCTCTRL_MENU_REPORTS",
                                    L"IDS_PRODUCTCTRL_MENU_DISABLE"}));
    EXPECT_EQ(MenuEntries(true, false).front(), CString(L"IDS_PRODUCTCTRL_MENU_DETAILS"));
    EXPECT_EQ(MenuEntries(true, false).back(), CString(L"IDS_PRODUCTCTRL_MENU_ENABLE"));
    EXPECT_EQ(MenuAction(0, false), kMenuRescan) << "without the details entry the first entry rescans";
    EXPECT_EQ(MenuAction(0, true), kMenuDetails);
    EXPECT_EQ(MenuAction(2, false), kMenuEnable);
    EXPECT_EQ(MenuAction(3, true), kMenuEnable);

    EXPECT_EQ(EventLabel(L"BTN_SOLVE", L"Junksweep"), CString(L"BTN_SOLVEJUNKSWEEP"));
    EXPECT_EQ(EventLabel(L"BTN_SCAN_", L"regScrub"), CString(L"BTN_SCAN_REGSCRUB"));
}

TEST(CheckRowRules, AtWidth900TheColumnsStandWhereTheHeadingsAre)
{
    Measures measures;
    measures.barWidth = 124;
    measures.barHeight = 28;
    measures.nameTextHeight = 18;
    measures.resultPreferredWidth = 500;
    measures.menuPreferredHeight = 22;
    measures.detailsPreferredHeight = 20;
    const Metrics metrics;
    const ModuleLayout row = LayOutModuleRow(900, 47, metrics, measures);
    EXPECT_EQ(row.bar.left, 395);
    EXPECT_EQ(row.bar.top, 3 + 8) << "B + ceil((47 - 3 - 28) / 2)";
    EXPECT_EQ(row.action.left, 635);
    EXPECT_EQ(row.action.right - row.action.left, 168);
    EXPECT_EQ(row.action.top, 3 + 8) << "B + ceil((44 - 29) / 2)";
    EXPECT_EQ(row.menu.left, 808);
    EXPECT_EQ(row.menu.right - row.menu.left, 22);
    EXPECT_EQ(row.details.left, 900 - 70);
    EXPECT_EQ(row.details.right, 900);
    EXPECT_EQ(row.result.left, 395 + 124 + 20);
    EXPECT_EQ(row.result.right - row.result.left, 900 - 519 - 240) << "a long result is cut at the column";
    EXPECT_EQ(row.name.left, 67);
    EXPECT_EQ(row.name.right - row.name.left, 900 - 577);
    EXPECT_EQ(row.icon.top, 3);
    EXPECT_EQ(row.icon.bottom, 47);

    Metrics wideArrow;
    wideArrow.arrowPreferredWidth = 30;
    const ModuleLayout wide = LayOutModuleRow(900, 47, wideArrow, measures);
    EXPECT_EQ(wide.action.right - wide.action.left, 160) << "a wider arrow takes from the action place";
    EXPECT_EQ(wide.details.left, 900 - 70);

    const HeadingLayout summary = LayOutHeadingRow(kSummaryRow, 900, 95, metrics, measures);
    EXPECT_EQ(summary.level.left, row.bar.left);
    EXPECT_EQ(summary.actions.left, row.action.left);
    EXPECT_EQ(summary.details.left, row.details.left);
    EXPECT_EQ(summary.problems.left, row.result.left);
    EXPECT_EQ(summary.actions.top, 95 - 22);
    EXPECT_EQ(summary.action.top, 15);
    EXPECT_EQ(LayOutHeadingRow(kManualRow, 900, 108, metrics, measures).headline.top, 13);

    // A wrapping result is as high as the row below the border; one line stands level with the bar.
    const RECT wrapped = PlaceResult(47, 3, row.bar, row.result.left, 100, true);
    EXPECT_EQ(wrapped.top, 3);
    EXPECT_EQ(wrapped.bottom - wrapped.top, 47 - 3);
    const RECT line = PlaceResult(47, 3, row.bar, row.result.left, 100, false);
    EXPECT_EQ(line.top, (3 + 47 - 28) / 2);
    EXPECT_EQ(line.bottom - line.top, 28);
}
} // namespace
