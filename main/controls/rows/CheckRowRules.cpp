/*
 * Turns the states, flags and results of a check row into values that say what its children should
 * show, without touching a window. The button and level rules return change sets in which Keep
 * leaves a property as it stands, so a caller applies them on top of what is already on screen.
 * The layout functions compute rectangles from the row's size, the style values and the measured
 * children. Nothing is stored between calls, so the same input gives the same answer.
 */
#include "main/controls/rows/CheckRowRules.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace CheckRow
{
namespace
{
constexpr int kActionHeight = 29;
constexpr int kActionWidth = 195;

// Half of n rounded up, also for a negative n.
int CeilHalf(int n)
{
    // The two branches are needed because integer division truncates towards zero: 7 gives 4 and
    // -3 gives -1, while (n + 1) / 2 alone would turn -2 into 0 instead of -1.
    return n >= 0 ? (n + 1) / 2 : -((-n) / 2);
}

RECT At(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}

ButtonChange Set(Change shown, Change enabled)
{
    return ButtonChange{shown, enabled};
}

bool Has(int flags, int bit)
{
    return (flags & bit) != 0;
}

int BarPosition(double progress)
{
    // NaN and values below 1 show an empty bar.
    return progress >= 1 ? static_cast<int>(std::min(std::ceil(progress), 100.0)) : 0;
}
} // namespace

int RowHeight(int kind)
{
    switch (kind)
    {
    case kSummaryRow:
        return 95;
    case kManualRow:
        return 108;
    default:
        return 47;
    }
}

Buttons ModuleRowButtons(int s, int p, int f, bool ownPage, double level)
{
    const bool problems = Has(f, kFlagSolveOpensDetails) ? ownPage : level > 0;
    // Relies on the two working states having the highest numbers; a new state above them would
    // count as working here but not in IsWorking.
    const bool productWorks = p >= kStateChecking;
    Buttons b;
    if (!IsWorking(s))
    {
        b.stopCancelAnimation = true;
        b.cancel.shown = Change::Off;
    }
    b.menuEnabled = !productWorks;

    // Covers states 1 to 4. Without an own page the button is left as it is here, whereas the
    // other two branches switch it off.
    if (s >= kStateChecked && s <= kStateResolveAborted)
        b.details = ownPage ? Change::On : Change::Keep;
    else if (IsWorking(s))
        b.details =
            ownPage && Has(f, kFlagDetailsWhileWorking) && Has(f, kFlagScanOpensDetails) ? Change::On : Change::Off;
    else
        b.details = ownPage && Has(f, kFlagScanOpensDetails) ? Change::On : Change::Off;

    // An aborted check (3) is missing on purpose of the range above: it falls to the last branch,
    // which offers a scan again instead of a solve.
    if (s == kStateChecked || s == kStateResolved || s == kStateResolveAborted)
    {
        b.solve.shown = Change::On;
        b.scan.shown = b.cancel.shown = Change::Off;
        // While the product works on another sub-module, this row keeps its solve button visible
        // but disabled. Otherwise, with no flags set, level 3 enables solve and level 0 greys it;
        // kFlagSolveWithoutProblems enables it at level 0 too, but only in state 1, not after a
        // solve.
        if (productWorks)
            b.solve.enabled = b.scan.enabled = b.cancel.enabled = Change::Off;
        else if (problems || Has(f, kFlagSolveOpensDetails) ||
                 (s == kStateChecked && Has(f, kFlagSolveWithoutProblems)))
        {
            b.solve.enabled = Change::On;
            b.scan.enabled = b.cancel.enabled = Change::Off;
        }
        else
            b.solve.enabled = Change::Off;
    }
    else if (IsWorking(s))
    {
        b.cancel = Set(Change::On, Change::On);
        b.scan = b.solve = Set(Change::Off, Change::Off);
    }
    else
    {
        b.scan.shown = Change::On;
        b.solve.shown = b.cancel.shown = Change::Off;
        b.scan.enabled = productWorks ? Change::Off : Change::On;
        b.solve.enabled = b.cancel.enabled = Change::Off;
    }
    return b;
}

Buttons SummaryRowButtons(const std::vector<int>& enabledStates, int p, bool resolvable)
{
    Buttons b;
    // Must come before the maximum below, because max_element on an empty list returns the end
    // iterator, which may not be read.
    if (enabledStates.empty())
    {
        b.scan = Set(Change::On, Change::Off);
        b.solve = b.cancel = Set(Change::Off, Change::Off);
        return b;
    }
    // The highest state decides for the whole list: {1, 5} counts as checking, and {0, 1} as
    // checked although one sub-module has not run yet.
    const int m = *std::max_element(enabledStates.begin(), enabledStates.end());
    if (!IsWorking(p))
    {
        b.stopCancelAnimation = true;
        b.cancel.shown = Change::Off;
    }
    if (m >= kStateChecked && m <= kStateResolveAborted)
    {
        // Both names are references into b, so the writes below land in the returned value.
        ButtonChange& shown = resolvable ? b.solve : b.scan;
        ButtonChange& hidden = resolvable ? b.scan : b.solve;
        shown.shown = Change::On;
        hidden.shown = b.cancel.shown = Change::Off;
        if (IsWorking(p))
            shown.enabled = Change::Off;
        else
        {
            shown.enabled = Change::On;
            hidden.enabled = b.cancel.enabled = Change::Off;
        }
    }
    else if (IsWorking(m))
    {
        b.cancel = Set(Change::On, Change::On);
        b.scan = b.solve = Set(Change::Off, Change::Off);
    }
    else
    {
        b.scan = Set(Change::On, Change::On);
        b.solve = b.cancel = Set(Change::Off, Change::Off);
    }
    return b;
}

LevelView LevelViewFor(int kind, int s, int f, bool earlierResult, double level, double progress, bool unmeasured)
{
    LevelView view;
    // Also lets an unmeasured abort pass the early return below, so its result text is shown
    // beside an empty bar.
    const bool noLevel = unmeasured && kind == kModuleRow && s == kStateCheckAborted;
    if (s == kStateCheckAborted || s == kStateResolveAborted)
    {
        if (!earlierResult && !noLevel)
        {
            view.position = 0;
            view.text = ResultText::Empty;
            return view;
        }
        // From here an aborted run with an earlier result is treated as checked, so that result
        // stays on show. Only the local copy of the state changes.
        s = kStateChecked;
    }
    if (s == kStateChecked || s == kStateResolved)
    {
        double shown = 0;
        if (kind == kModuleRow)
        {
            if (Has(f, kFlagNoLevelAfterRun))
            {
                view.bar = Change::Off;
                view.result = Has(f, kFlagResultWithoutLevel) ? Change::On : Change::Off;
            }
            else
            {
                view.bar = view.result = Change::On;
                shown = noLevel ? 0.0 : level;
            }
            view.text = ResultText::Result;
        }
        else
            shown = level;
        view.level = shown;
        if (noLevel)
            view.position = 0;
        else if (shown > 0)
        {
            view.fill = Fill::Red;
            // The lower limit keeps a small problem visible: level 0.3 floors to 0 but fills
            // position 1. Level 42.7 gives 42, and 250 is cut to 100 before the cast.
            view.position = std::clamp(static_cast<int>(std::floor(std::min(shown, 100.0))), 1, 100);
        }
        else
        {
            view.fill = Fill::Green;
            view.position = 100;
        }
        return view;
    }
    // Reached in the initial and working states. The summary bar keeps its position here, and the
    // fill is left alone, so a colour set when the run began survives.
    if (kind != kSummaryRow)
    {
        view.bar = Change::On;
        view.position = BarPosition(progress);
    }
    view.text = ResultText::Empty;
    return view;
}

std::vector<CString> MenuEntries(bool detailsEntry, bool subModuleEnabled)
{
    std::vector<CString> entries;
    if (detailsEntry)
        entries.emplace_back(L"IDS_PRODUCTCTRL_MENU_DETAILS");
    entries.emplace_back(L"IDS_PRODUCTCTRL_MENU_RESCAN");
    entries.emplace_back(L"IDS_PRODUCTCTRL_MENU_REPORTS");
    entries.emplace_back(subModuleEnabled ? L"IDS_PRODUCTCTRL_MENU_DISABLE" : L"IDS_PRODUCTCTRL_MENU_ENABLE");
    return entries;
}

int MenuAction(int selection, bool detailsEntry)
{
    // Without the details entry the list starts at rescan, so index 0 must become action 1; with
    // it, index and action are equal.
    return detailsEntry ? selection : selection + 1;
}

CString EventLabel(const wchar_t* prefix, const CString& identifier)
{
    CString label(prefix);
    for (const wchar_t* c = identifier.GetString(); *c; ++c)
        label += static_cast<wchar_t>(std::towupper(*c));
    return label;
}

ModuleLayout LayOutModuleRow(int width, int height, const Metrics& metrics, const Measures& measures)
{
    const int b = metrics.border;
    ModuleLayout l;
    l.icon = At(7, b, 50, height - b);
    l.name = At(67, (b + height - measures.nameTextHeight) / 2, width - 577, measures.nameTextHeight);
    l.bar = At(width - 505, b + CeilHalf(height - b - measures.barHeight), measures.barWidth, measures.barHeight);
    l.result = At(l.bar.right + 20, b, ResultWidth(width, l.bar, measures.resultPreferredWidth), height - b);
    // The menu's share is taken out of the action's width. With the default metrics a is 27, so
    // the action is 168 wide, the menu 22, and the menu ends at width - 70, where the heading
    // row's details column begins.
    const int a = std::max(metrics.arrowPartWidth, metrics.arrowPreferredWidth) + metrics.buttonMargin;
    l.action = At(width - 265, b + CeilHalf(height - b - kActionHeight), kActionWidth - a, kActionHeight);
    l.menu =
        At(l.action.right + metrics.buttonMargin, l.action.top + (kActionHeight - measures.menuPreferredHeight) / 2,
           a - metrics.buttonMargin, measures.menuPreferredHeight);
    l.details = At(l.menu.right, l.action.top + CeilHalf(kActionHeight - measures.detailsPreferredHeight),
                   width - l.menu.right, measures.detailsPreferredHeight);
    return l;
}

HeadingLayout LayOutHeadingRow(int kind, int width, int height, const Metrics& metrics, const Measures& measures)
{
    const int hh = metrics.headlineHeight;
    HeadingLayout l;
    l.headline = At(32, kind == kManualRow ? 13 : 0, width - 302, 70);
    l.bar = At(width - 505, CeilHalf(70 - measures.barHeight), measures.barWidth, measures.barHeight);
    l.action = At(width - 265, CeilHalf(70 - metrics.bigButtonHeight), kActionWidth, metrics.bigButtonHeight);
    // The column headings sit on the bottom edge and repeat the left edges of the module row: 67,
    // width - 505, width - 265 and width - 70. Changing one of these numbers in only one of the
    // two layouts moves the headings off their columns.
    l.functions = At(67, height - hh, width - 565, hh);
    l.level = At(width - 505, height - hh, metrics.levelHeadingWidth, hh);
    l.problems = At(l.level.right + 20, height - hh, width - l.level.right - 240, hh);
    l.actions = At(width - 265, height - hh, kActionWidth, hh);
    l.details = At(width - 70, height - hh, 70, hh);
    return l;
}

int ResultWidth(int width, const RECT& bar, int preferredWidth)
{
    // With a bar 124 wide the right edge is at width - 381, so at most 141 remain, whatever the
    // row's width.
    return std::min(preferredWidth, width - static_cast<int>(bar.right) - 240);
}

RECT PlaceResult(int height, int border, const RECT& bar, int resultLeft, int resultWidth, bool wraps)
{
    if (wraps)
        return At(resultLeft, border, resultWidth, height - border);
    const int barHeight = bar.bottom - bar.top;
    // For height 47, border 3 and a bar 28 high the top is (50 - 28) / 2 = 11, the same top
    // LayOutModuleRow gives that bar.
    return At(resultLeft, (border + height - barHeight) / 2, resultWidth, barHeight);
}
} // namespace CheckRow
