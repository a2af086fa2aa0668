#include "main/controls/badge/ResultBadgeRules.h"

#include <cmath>

namespace ResultBadge
{
View ViewFor(double level, const CString& text)
{
    if (std::isnan(level) || level < 0)
        return {Kind::Yellow, L"?"};
    if (level > 0)
        return {Kind::Red, text};
    if (!text.IsEmpty())
        return {Kind::Yellow, text};
    return {Kind::Green, L""};
}

Shape ShapeFor(const RECT& rect)
{
    const int height = rect.bottom - rect.top;
    const int width = rect.right - rect.left;
    Shape shape;
    shape.firstCircle = RECT{rect.left, rect.top, rect.left + height, rect.top + height};
    if (width <= height)
        return shape;
    shape.pill = true;
    // The straight part starts half a height in, rounded up, and is as wide as the rest.
    const int start = rect.left + (height + 1) / 2;
    shape.straight = RECT{start, rect.top, start + width - height, rect.top + height};
    shape.secondCircle = RECT{rect.right - height, rect.top, rect.right, rect.top + height};
    return shape;
}
} // namespace ResultBadge
