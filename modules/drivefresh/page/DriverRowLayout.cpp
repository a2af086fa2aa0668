/*
 * Cuts a row into columns from the right edge inwards, each column starting where the previous one
 * ended, and leaves the rest to the name and device line.
 */
#include "modules/drivefresh/page/DriverRowLayout.h"

#include <algorithm>

namespace drivefresh
{
// At width 800, height 60 and button width 150 the left edges are 725, 575, 455 and 325, and the
// name gets 50 to 325. In a narrow row the clamps at 0 let the left columns shrink to nothing
// instead of turning negative.
DriverRowColumns PlaceRowColumns(int width, int height, int buttonWidth)
{
    DriverRowColumns columns;
    const int ignoreLeft = std::max(width - kIgnoreColumnWidth, 0);
    columns.ignore = {ignoreLeft, 0, width, height};
    const int buttonLeft = std::max(ignoreLeft - buttonWidth, 0);
    const int buttonTop = (height - kButtonHeight) / 2;
    columns.buttons = {buttonLeft, buttonTop, ignoreLeft, buttonTop + kButtonHeight};
    const int statusLeft = std::max(buttonLeft - kStatusColumnWidth, 0);
    columns.status = {statusLeft, 0, buttonLeft, height};
    const int classLeft = std::max(statusLeft - kClassColumnWidth, 0);
    columns.deviceClass = {classLeft, 0, statusLeft, height};
    const int iconRight = std::min(kIconColumnWidth, classLeft);
    columns.icon = {0, 0, iconRight, height};
    columns.name = {iconRight, 0, classLeft, height / 2};
    columns.devices = {iconRight, height / 2, classLeft, height};
    return columns;
}

RECT CentreIn(const RECT& room, int width, int height)
{
    const int left = room.left + (room.right - room.left - width) / 2;
    const int top = room.top + (room.bottom - room.top - height) / 2;
    return {left, top, left + width, top + height};
}
} // namespace drivefresh
