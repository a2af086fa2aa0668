#pragma once
// Where the row's level bars lie in the atlas when no style names them, and
// the tooltip delay its bar and result share: one place for both row files.
#include <windows.h>

namespace CheckRowAtlas
{
constexpr RECT kSmallEmpty{445, 37, 569, 65};
constexpr RECT kSmallYellow{578, 37, 702, 65};
constexpr RECT kSmallRed{312, 37, 436, 65};
constexpr RECT kSmallGreen{179, 37, 303, 65};
constexpr RECT kBigEmpty{453, 0, 571, 35};
constexpr RECT kBigYellow{590, 0, 708, 35};
constexpr RECT kBigRed{316, 0, 434, 35};
constexpr RECT kBigGreen{179, 0, 297, 35};
// The cancel button's animation (12 frames side by side), the details
// button's four states and the menu arrow's four states, each stacked.
constexpr RECT kCancelAnimation{263, 164, 467, 180};
constexpr int kCancelFrames = 12;
constexpr RECT kDetailsStates{203, 77, 215, 157};
constexpr RECT kMenuArrowStates{2088, 722, 2110, 810};
constexpr int kTipDelay = 500;
} // namespace CheckRowAtlas
