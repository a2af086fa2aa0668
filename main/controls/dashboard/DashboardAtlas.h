#pragma once
// Where the product tiles' loading ring and small buttons lie in the atlas
// when no style names them: one place for the tile and whoever checks the art.
#include <windows.h>

namespace DashboardAtlas
{
// Vertical strips of the four button states: normal, hover, pressed, disabled.
constexpr RECT kCancelStrip{0, 766, 18, 846};
constexpr RECT kScanStrip{20, 766, 38, 846};
constexpr int kButtonStates = 4;
// A horizontal strip of frames.
constexpr RECT kLoadingPart{259, 76, 703, 110};
constexpr int kLoadingFrames = 12;
} // namespace DashboardAtlas
