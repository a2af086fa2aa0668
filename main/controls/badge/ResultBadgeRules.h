#pragma once
// The result badge's rules as pure functions: which of the three states a
// result shows, and where the pill or circle lies in a rectangle.
#include "platform/PlatformString.h"

#include <windows.h>

namespace ResultBadge
{
// Red: problems found; yellow: a text without problems, or no result yet; green: nothing found.
enum class Kind
{
    Red,
    Yellow,
    Green,
};

struct View
{
    Kind kind = Kind::Green;
    CString text;
};

// Level above 0 red with the text; 0 with a text yellow with it; below 0 yellow "?";
// 0 with no text green. A level that is not a number has no result and shows "?".
[[nodiscard]] View ViewFor(double level, const CString& text);

// A rectangle wider than high is a pill: a straight part between two circles
// of the rectangle's height; otherwise one circle of that height at the left.
struct Shape
{
    bool pill = false;
    RECT straight{};    // empty for a circle
    RECT firstCircle{}; // bounding square
    RECT secondCircle{};
};
[[nodiscard]] Shape ShapeFor(const RECT& rect);
} // namespace ResultBadge
