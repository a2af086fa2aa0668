#pragma once
// Where the dashboard's bands and tiles find their state symbols, loading
// animations and small buttons in the atlas when no style names them: one
// place for the controls and whoever checks the art.
#include <windows.h>

namespace DashboardAtlas
{
// The tiles' small buttons: vertical strips of the four states normal, hover, pressed, disabled.
constexpr RECT kCancelStrip{0, 766, 18, 846};
constexpr RECT kScanStrip{20, 766, 38, 846};
constexpr int kButtonStates = 4;
// The tiles' loading ring: a horizontal strip of frames.
constexpr RECT kLoadingPart{259, 76, 703, 110};
constexpr int kLoadingFrames = 12;
// The overall band: a vertical strip of the warning and the all-clear symbol, and
// a horizontal strip of as many loading frames as the tiles have.
constexpr RECT kBandState{48, 59, 86, 131};
constexpr int kBandStates = 2;
constexpr RECT kBandLoading{263, 120, 671, 151};
} // namespace DashboardAtlas
