#pragma once
// The message box's sizes and placements as pure functions of its measured
// parts, so the formulas are tested without a window.
#include <windows.h>

// One push button of the box as layout sees it.
struct ZoBoxButton
{
    bool present = false;
    int preferredWidth = 0;
    int preferredHeight = 0;
};

// The style values the layout reads, with their coded defaults.
struct ZoBoxMetrics
{
    int minWidth = 400;
    int borderWidth = 1;
    int captionHeight = 30;
    int marginHorizontal = 20;
    int marginVertical = 20;
    int marginCloseButton = 10;
    int buttonWidth = 150;
    int buttonHeight = 30;
};

struct ZoBoxParts
{
    ZoBoxButton button1;
    ZoBoxButton button2;
    bool vertical = false;
    bool sameWidth = false;
};

// Where the two buttons and the message go inside a client area of width x height.
struct ZoBoxPlacement
{
    RECT button1{};
    RECT button2{};
    RECT message{};
    bool messagePlaced = false;
};

namespace ZoMessageBoxLayout
{
[[nodiscard]] int Width(const ZoBoxMetrics& metrics, const ZoBoxParts& parts);
// textHeight: the message's height wrapped at width - 2 x horizontal margin; -1 without message label.
[[nodiscard]] int Height(const ZoBoxMetrics& metrics, const ZoBoxParts& parts, int textHeight);
// The box's top-left centred over the reference window's rectangle, never left of or above it.
[[nodiscard]] POINT Centre(const RECT& reference, int width, int height);
[[nodiscard]] ZoBoxPlacement Place(const ZoBoxMetrics& metrics, const ZoBoxParts& parts, int width, int height);
} // namespace ZoMessageBoxLayout
