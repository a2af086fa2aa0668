#pragma once
// Where a package row's parts stand, from its right edge: the ignore box's
// column, one button column whose five buttons share a single rectangle,
// then the status and class columns; the icon on the left, the name over
// the device line. The page puts its column headers over the same columns.
#include <windows.h>

namespace drivefresh
{
struct DriverRowColumns
{
    RECT icon{};
    RECT name{};
    RECT devices{};
    RECT deviceClass{};
    RECT status{};
    RECT buttons{}; // all five buttons
    RECT ignore{};  // the check box's column
};

constexpr int kIgnoreColumnWidth = 75;
constexpr int kButtonHeight = 40;
constexpr int kStatusColumnWidth = 120;
constexpr int kClassColumnWidth = 130;
constexpr int kIconColumnWidth = 50;

DriverRowColumns PlaceRowColumns(int width, int height, int buttonWidth);

// A part of the given size centred in the rectangle.
RECT CentreIn(const RECT& room, int width, int height);
} // namespace drivefresh
