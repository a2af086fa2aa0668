/*
 * Calculates the main window's sizes, run events, child rectangles and picture name from plain
 * arguments. The functions keep no state and do not call each other; the one question to the
 * outside, whether a file exists, goes through the caller's predicate.
 */
#include "main/window/MainDialogRules.h"

#include <ctime>

namespace
{
constexpr int kSmallScreenMinimumHeight = 600;
constexpr int kMenuWidth = 210;

struct MonthOfYear
{
    int month = 0;
    int year = 0;
};

// A time that does not convert counts as month 0 of year 0.
MonthOfYear LocalMonth(long long seconds)
{
    // Covers the -1 of a run never written: month 0 lies before any real month, so the monthly run
    // is due.
    if (seconds < 0)
        return {};
    const __time64_t time = seconds;
    tm local{};
    if (_localtime64_s(&local, &time) != 0)
        return {};
    return {local.tm_mon + 1, local.tm_year + 1900};
}

RECT At(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}
} // namespace

DialogHeights ComputeInitialHeights(int workAreaHeight, int initialHeight, int minimumHeight)
{
    DialogHeights heights;
    // With a minimum of 768, a work area of 700 gives 600.
    heights.minimumHeight = workAreaHeight < minimumHeight ? kSmallScreenMinimumHeight : minimumHeight;
    heights.height = initialHeight < workAreaHeight ? initialHeight : workAreaHeight;
    return heights;
}

RunEvents DecideRunEvents(int appHasRun, long long lastMonthlyRun, long long now)
{
    RunEvents events;
    if (appHasRun == 0)
    {
        // A first run returns here, so it is never reported as a monthly run too.
        events.firstRun = true;
        return events;
    }
    const MonthOfYear last = LocalMonth(lastMonthlyRun);
    const MonthOfYear current = LocalMonth(now);
    // From December to January the month test fails (12 < 1), and the year test catches it.
    events.monthlyRun = last.month < current.month || last.year < current.year;
    return events;
}

DialogLayout ComputeDialogLayout(const DialogLayoutInput& input)
{
    DialogLayout layout;
    layout.images = At(0, 0, input.width, input.height);
    if (input.footShown)
    {
        layout.foot = At(0, input.height - input.footHeight, input.width, input.footHeight);
        layout.tabs = At(0, 0, input.width, input.height - input.footHeight);
    }
    else
        layout.tabs = layout.images;
    // At width 1000 and border 10 the report spans 220 to 990, clear of the menu's 210.
    if (input.hasReport)
        layout.report = At(kMenuWidth + input.reportBorder, input.height - input.reportHeight + input.reportOffset,
                           input.width - 2 * input.reportBorder - kMenuWidth, input.reportHeight);
    return layout;
}

KvString FreeMontageName(const KvString& folder, const KvString& language, const KvString& date,
                         const std::function<bool(const KvString&)>& exists)
{
    KvString name;
    name.Format(L"%s\\Altivo_%s_%s.png", folder.GetString(), language.GetString(), date.GetString());
    // The plain name counts as the first, so numbering starts at 2 and goes on until the predicate
    // says no.
    for (int number = 2; exists(name); ++number)
        name.Format(L"%s\\Altivo_%s_%s_%d.png", folder.GetString(), language.GetString(), date.GetString(), number);
    return name;
}
