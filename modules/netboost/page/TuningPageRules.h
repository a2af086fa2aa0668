#pragma once
// The tuning page's rules, without windows: row heights and places, the look
// of a cluster row by its cluster's state, the page's busy count and which
// head buttons may be pressed.
#include <windows.h>

namespace netboost
{
constexpr int kClusterRowCollapsedHeight = 48;
constexpr int kDetailLineHeight = 20;
constexpr int kColumnHeaderHeight = 28;
constexpr int kSeparatorBelowLabel = 64;
constexpr int kClusterButtonPadding = 40;

// 48 collapsed, else 5 below the details list.
[[nodiscard]] int ClusterRowHeight(bool collapsed, int detailsBottom);
[[nodiscard]] int SeparatorHeight(int labelHeight);
// The header's right text stands centred over the rows' buttons.
[[nodiscard]] int HeaderRightColumnOffset(int buttonWidth);
// The longest of the button texts, with room on both sides.
[[nodiscard]] int ClusterButtonWidth(int resolveTextWidth, int resetTextWidth, int optimalTextWidth,
                                     int readOnlyTextWidth = 0, int unknownTextWidth = 0);

enum class DetailsBox
{
    Unchanged,       // not checked yet
    CollapsedHidden, // nothing to show
    Shown,           // settings not optimal, not optimal where they may not be changed, or not known
};

struct ClusterRowLook
{
    const wchar_t* buttonTextKey; // null: no text
    bool buttonEnabled;
    DetailsBox detailsBox;
};
// By the cluster's state: 0 not checked, 1 optimal, 2 optimal and resettable, 3 not optimal,
// 4 not optimal where nothing may change it (read-only files), 5 not known (a setting's
// check did not reach its source); heldSettings: settings of the cluster no optimise
// changes (read-only or not known), which its details list.
[[nodiscard]] ClusterRowLook LookForClusterState(int state, bool heldSettings = false);

// What a click on a row's button starts, by the cluster's state read then.
enum class ClusterClick
{
    Nothing,
    Reset,
    CheckThenOptimize,
};
[[nodiscard]] ClusterClick ClickForClusterState(int state);

struct ClusterRowLayoutInput
{
    int width = 0;
    SIZE checkBox{};
    SIZE nameText{};
    int buttonWidth = 0;
    int detailLines = 0;
    int detailLineHeight = kDetailLineHeight;
};
struct ClusterRowLayout
{
    RECT checkBox;
    RECT icon;
    RECT name;
    RECT details;
    RECT button;
};
[[nodiscard]] ClusterRowLayout LayOutClusterRow(const ClusterRowLayoutInput& input);

struct PageLayoutInput
{
    int width = 0;
    int height = 0;
    int headHeight = 0;
    int marginLeft = 10;
    int marginTop = 13;
    int marginBottom = 13;
    int adviceHeight = 0; // of the advice text at the page's width less both margins
};
struct PageLayout
{
    RECT head;
    RECT advice;
    RECT list;
};
[[nodiscard]] PageLayout LayOutPage(const PageLayoutInput& input);

// Operations under way on the page (cluster runs started from rows, and the
// page's own work); the page is busy while it is above 0.
class BusyCount
{
  public:
    // True when the page became busy with it.
    bool Begin() { return m_count++ == 0; }
    // True when the page became idle with it; an end without a begin is ignored.
    bool End();
    [[nodiscard]] int Count() const { return m_count; }
    [[nodiscard]] bool IsIdle() const { return m_count == 0; }

  private:
    int m_count = 0;
};

struct HeadButtonsState
{
    bool resetAll;
    bool optimizeAll;
};
// Both only while the page is idle: reset-all when a cluster can be put back,
// optimise-all when the last check counted a setting that is not optimal.
[[nodiscard]] HeadButtonsState DecideTuningHeadButtons(bool idle, bool anyResettable, int wrongSettings);
} // namespace netboost
