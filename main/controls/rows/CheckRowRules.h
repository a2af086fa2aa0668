#pragma once
// The check row's rules as pure functions of the states, flags and results
// it reads from its product: which buttons it shows and enables, what its
// level bar and result show, what a menu entry means, and where its children
// stand. The row window applies them to its children.
#include "platform/PlatformString.h"

#include <windows.h>

#include <vector>

namespace CheckRow
{
// Row kinds and their heights.
constexpr int kModuleRow = 0;
constexpr int kSummaryRow = 1;
constexpr int kManualRow = 2;
[[nodiscard]] int RowHeight(int kind);

// Display flags of a sub-module.
constexpr int kFlagSolveOpensDetails = 0x02;
constexpr int kFlagNoLevelAfterRun = 0x04;
constexpr int kFlagManual = 0x10;
constexpr int kFlagDetailsWhileWorking = 0x20;
constexpr int kFlagScanOpensDetails = 0x40;
constexpr int kFlagResultWithoutLevel = 0x80;
constexpr int kFlagSolveWithoutProblems = 0x100;
constexpr int kFlagsUnknown = 0x10000000;

// Module states.
constexpr int kStateInitial = 0;
constexpr int kStateChecked = 1;
constexpr int kStateResolved = 2;
constexpr int kStateCheckAborted = 3;
constexpr int kStateResolveAborted = 4;
constexpr int kStateChecking = 5;
constexpr int kStateResolving = 6;
[[nodiscard]] inline bool IsWorking(int state)
{
    return state == kStateChecking || state == kStateResolving;
}

// What a rule does to one property of a child: leave it, switch it on, or off.
enum class Change
{
    Keep,
    On,
    Off,
};

struct ButtonChange
{
    Change shown = Change::Keep;
    Change enabled = Change::Keep;
    bool operator==(const ButtonChange&) const = default;
};

struct Buttons
{
    ButtonChange solve;
    ButtonChange scan;
    ButtonChange cancel;
    Change details = Change::Keep;
    bool stopCancelAnimation = false;
    bool menuEnabled = false; // module rows only
    bool operator==(const Buttons&) const = default;
};

// A module row: s the sub-module's state, p the product's, f its display
// flags, ownPage whether it has a details page of its own, level its result level.
[[nodiscard]] Buttons ModuleRowButtons(int s, int p, int f, bool ownPage, double level);
// The summary row: the states of the enabled sub-modules only, the product's
// state and whether the product can resolve.
[[nodiscard]] Buttons SummaryRowButtons(const std::vector<int>& enabledStates, int p, bool resolvable);

enum class Fill
{
    Keep,
    Red,
    Green,
};

enum class ResultText
{
    Keep,
    Empty,
    Result, // the result text of the run
};

struct LevelView
{
    Change bar = Change::Keep;
    Change result = Change::Keep;
    Fill fill = Fill::Keep;
    int position = -1; // -1: the bar keeps its position
    ResultText text = ResultText::Keep;
    double level = 0; // the level the colours and the tooltip follow
    bool operator==(const LevelView&) const = default;
};

// kind: the row kind; earlierResult: a module row's checked flag, or whether the
// product resolves; level: the finished run's level (the sub-module's, or the
// product's for rows without one); progress: the running work's progress;
// unmeasured: a module row's last check ended aborted with no cancel asked, so
// its result tells why it has no level, and the bar stays empty rather than
// show the full bar of a check that found nothing.
[[nodiscard]] LevelView LevelViewFor(int kind, int s, int f, bool earlierResult, double level, double progress,
                                     bool unmeasured);

// Menu entry texts in their order; the details entry first when the details button shows.
[[nodiscard]] std::vector<CString> MenuEntries(bool detailsEntry, bool subModuleEnabled);
// The fixed action number of a chosen entry: 0 details, 1 rescan, 2 reports, 3 enable or disable.
constexpr int kMenuDetails = 0;
constexpr int kMenuRescan = 1;
constexpr int kMenuReports = 2;
constexpr int kMenuEnable = 3;
[[nodiscard]] int MenuAction(int selection, bool detailsEntry);

// Usage event labels: the prefix, then the upper-cased identifier.
[[nodiscard]] CString EventLabel(const wchar_t* prefix, const CString& identifier);

// Style values the layout reads.
struct Metrics
{
    int border = 3;          // B
    int headlineHeight = 22; // HH
    int buttonMargin = 5;    // m
    int bigButtonHeight = 40;
    int arrowPartWidth = 22;      // the atlas part of the menu's arrow button
    int arrowPreferredWidth = 22; // the arrow button's own preferred width
    int levelHeadingWidth = 124;  // the small level bar's background part
};

// Children measures the layout reads from the row's children.
struct Measures
{
    int barWidth = 0;
    int barHeight = 0;
    int nameTextHeight = 0;
    int resultPreferredWidth = 0;
    int menuPreferredHeight = 0;
    int detailsPreferredHeight = 0;
};

struct ModuleLayout
{
    RECT icon{}, name{}, bar{}, result{}, action{}, menu{}, details{};
};
[[nodiscard]] ModuleLayout LayOutModuleRow(int width, int height, const Metrics& metrics, const Measures& measures);

struct HeadingLayout
{
    RECT headline{}, bar{}, action{}, functions{}, level{}, problems{}, actions{}, details{};
};
[[nodiscard]] HeadingLayout LayOutHeadingRow(int kind, int width, int height, const Metrics& metrics,
                                             const Measures& measures);

// The result button's width beside the bar.
[[nodiscard]] int ResultWidth(int width, const RECT& bar, int preferredWidth);
// The result button's place: as high as the row below the border when its
// text wraps at its width, else level with the bar; its left edge stays.
[[nodiscard]] RECT PlaceResult(int height, int border, const RECT& bar, int resultLeft, int resultWidth, bool wraps);
} // namespace CheckRow
