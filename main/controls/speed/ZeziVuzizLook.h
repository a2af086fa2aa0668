#pragma once
// The rules of the high-speed switch's look, apart from its window: what a
// switch state shows, where the ring lies around the on button and how far
// the progress arc sweeps.
#include <windows.h>

namespace ZeziVuzizLook
{
constexpr int kDefaultCircleWidth = 14;
// GDI+ angles run clockwise from the right: 90 degrees is the ring's bottom.
constexpr float kArcStartDegrees = 90.0f;

struct StateLook
{
    bool onButtonShown;
    bool offButtonShown;
    // The state label's text id.
    const wchar_t* stateTextId;
    // The ring in the "on" colour, else the "off" one.
    bool ringOn;
};

// The label tests s = 1 while the buttons test s != 0: a state the module
// never named (-1 before it answered) offers the off button beside the "off" text.
[[nodiscard]] StateLook LookOfState(int state);

// The ring around the on button for a pen of circleWidth.
[[nodiscard]] RECT RingRect(const RECT& onButton, int circleWidth);

// The arc's sweep in whole degrees for a progress in percent: 3.6 a percent,
// a full circle from 100 on, nothing below 0.
[[nodiscard]] int ProgressSweep(double percent);
} // namespace ZeziVuzizLook
