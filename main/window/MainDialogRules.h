#pragma once
// The main window's rules, free of windows: its first size, the first and
// monthly run events, the placement of its children and the screenshot's
// file name.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <functional>

struct DialogHeights
{
    int height = 0;
    int minimumHeight = 0;
};

// A work area lower than the minimum height lowers the minimum to 600; the
// window takes the style's initial height when the work area has room for it.
DialogHeights ComputeInitialHeights(int workAreaHeight, int initialHeight, int minimumHeight);

struct RunEvents
{
    bool firstRun = false;
    bool monthlyRun = false;
};

// appHasRun: the main ini's "AppHasRun" value; the times are seconds since
// 1970, lastMonthlyRun -1 when never written. A later calendar month (or a
// later year, as in January after December) is a new monthly run.
RunEvents DecideRunEvents(int appHasRun, long long lastMonthlyRun, long long now);

struct DialogLayoutInput
{
    int width = 0;
    int height = 0;
    bool footShown = true;
    int footHeight = 50;
    bool hasReport = false;
    int reportHeight = 120;
    int reportBorder = 10;
    int reportOffset = 0; // 0 open, else the collapsed part below the client area
};

struct DialogLayout
{
    RECT images{};
    RECT tabs{};
    RECT foot{};
    RECT report{};
};

DialogLayout ComputeDialogLayout(const DialogLayoutInput& input);

// "<folder>\Altivo_<language>_<date>.png", or with "_2", "_3", ... before
// ".png" while a file of that name exists.
KvString FreeMontageName(const KvString& folder, const KvString& language, const KvString& date,
                         const std::function<bool(const KvString&)>& exists);
