/*
 * Turns a switch state, a button rectangle and a percentage into plain values for drawing, without
 * touching a window or keeping state.
 */
#include "main/controls/speed/ZeziVuzizLook.h"

namespace ZeziVuzizLook
{
namespace
{
constexpr int kFullCircle = 360;
constexpr double kDegreesPerPercent = 3.6;
} // namespace

StateLook LookOfState(int state)
{
    return StateLook{state == 0, state != 0,
                     state == 1 ? L"IDS_DASHBOARD_ZEZIVUZIZ_ON" : L"IDS_DASHBOARD_ZEZIVUZIZ_OFF", state == 1};
}

RECT RingRect(const RECT& onButton, int circleWidth)
{
    const int half = circleWidth / 2;
    return RECT{onButton.left - half, onButton.top - half, onButton.right + half - 1, onButton.bottom + half - 2};
}

int ProgressSweep(double percent)
{
    const double sweep = percent * kDegreesPerPercent;
    // Written negated so that NaN also gives 0; tested as sweep <= 0.0 it would pass and come out
    // as a full circle.
    if (!(sweep > 0.0))
        return 0;
    return sweep < kFullCircle ? static_cast<int>(sweep) : kFullCircle;
}
} // namespace ZeziVuzizLook
