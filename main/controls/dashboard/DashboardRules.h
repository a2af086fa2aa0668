#pragma once
// The dashboard's rules without windows: the page grid, the overall state of
// all products, the product tile's headline, buttons, result bar and layout.
// The controls measure their children, call these and apply the answers.
//
//   const Dashboard::Grid grid = Dashboard::LayOutGrid(width, height, orderType, productCount, metrics);
//   const Dashboard::OverallView view = Dashboard::OverallStateFor(busy, solving, count, productStates);
//   const Dashboard::TileButtons buttons = Dashboard::TileButtonRule(state, cancelPressed);
#include "framework/include/ModuleTypes.h"
#include "platform/PlatformString.h"

#include <windows.h>

#include <vector>

namespace Dashboard
{
// The page.

struct GridMetrics
{
    int headerHeight = 73; // MAIN_HEADER_HEIGHT
    int marginBottom = 10; // DASHBOARD_MARGIN_BOTTOM
    int marginTop = 13;    // DASHBOARD_MARGIN_TOP
};

constexpr int kWidgetHeight = 200;
constexpr int kOrderNewsFirst = 1;

struct Grid
{
    int column = 0;    // C: news and high-speed width
    int half = 0;      // h: CPU and temperature width
    int tileWidth = 0; // T
    RECT overall{};
    RECT cpu{};
    RECT temperature{};
    RECT speed{};
    RECT news{};
    std::vector<RECT> tiles;
};

// Order type 1 puts news and high-speed on the left and the CPU widget against
// the right edge; any other keeps temperature at the left edge.
Grid LayOutGrid(int width, int height, int orderType, int productCount, const GridMetrics& metrics);

// The overall-state band.

enum class Band
{
    Yellow,
    Red,
    Green
};

enum class Headline
{
    None,
    Scan,
    Solve,
    Problems,
    Cancel,
    Ok
};

struct OverallView
{
    Band band = Band::Yellow;
    Headline headline = Headline::None;
    bool loading = false;     // the animation instead of the symbol
    bool labelShown = false;  // the headline label
    bool symbolShown = false; // the state symbol
    int symbolFrame = 0;      // 0 warning, 1 all clear
    bool resetCount = false;  // the problem count becomes unknown (-1)
};

// problemCount -1 is unknown; solving: a product began to solve in this run.
OverallView OverallStateFor(bool busy, bool solving, int problemCount, const std::vector<int>& productStates);
// The leading decimal digits of a product's count text; none gives 0.
int LeadingCount(const CString& text);
int CountProblems(const std::vector<CString>& countTexts);
// The one-problem text when the count is 1 and that text is not empty, else
// the format filled with the count (a text that does not fit stays as it is).
CString ProblemsHeadline(int count, const CString& oneText, const CString& format);

// The product tile.

struct TileHeadline
{
    CString labelA;
    CString labelB;
    bool twoLines = false;
    bool startsWithPercent = false;
    bool labelAShown = true;
};

// The product.cfg key of a product title: upper case, without any "%".
CString TileHeadlineKey(const CString& title);
// value: the product.cfg [dashboard] text of the title's key (may be empty).
TileHeadline ParseTileHeadline(const CString& title, const CString& value);

struct TileButtons
{
    bool badge = false;
    bool bar = false;
    bool cancel = false;
    bool scan = false;
    bool resolveCaption = true; // else the check caption
    bool scanOnOpen = false;
    bool clearCancelPressed = true;
};

TileButtons TileButtonRule(int state, bool cancelPressed);

enum class BarFill
{
    Keep,
    Red,
    Green
};

enum class BadgeChange
{
    Keep,
    Reset,      // no level, empty text
    ShowResult, // the product's result record
};

struct TileResult
{
    bool applies = false; // else at most a redraw
    BarFill fill = BarFill::Keep;
    int position = -1; // -1: keep
    bool stopLoading = false;
    BadgeChange badge = BadgeChange::Keep;
};

// After a run ended (module index -1 for the whole product).
TileResult TileResultFor(int state, double level, int moduleIndex);

struct TileMeasures
{
    bool logo = false; // the logo stands at the top
    int logoHeight = 0;
    bool twoLines = false;
    bool startsWithPercent = false;
    int headlineHeight = 0;  // one line: the text's height at the tile's width
    int lineHeight = 0;      // two lines: one line's height
    bool iconHidden = false; // ShowIcon=0
    SIZE icon{};
    bool hasBar = true;
    SIZE bar{};
    SIZE cancel{};
    SIZE scan{};
    SIZE loading{};
};

struct TileLayout
{
    RECT logo{};
    RECT labelA{};
    RECT labelB{};
    bool iconShown = false;
    RECT icon{};
    RECT badge{};
    RECT bar{};
    RECT cancel{};
    RECT scan{};
    RECT loading{};
    RECT main{};
};

constexpr int kBadgeSize = 35;
TileLayout LayOutTile(int width, int height, const TileMeasures& measures);
// The main button's top and height at the foot of a tile whose level bar ends at barBottom.
RECT PlaceMainButton(int width, int height, bool hasBar, int barBottom);
} // namespace Dashboard
