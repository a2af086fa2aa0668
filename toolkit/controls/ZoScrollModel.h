#pragma once
// The scroll bar's range model as pure functions: range, minimum and page are
// compared and scaled unsigned, the position signed, as the bar keeps them.
#include <windows.h>

struct ZoScrollInfo
{
    UINT range = 1;
    UINT minimum = 0;
    int position = 0;
    UINT page = 1;
    friend bool operator==(const ZoScrollInfo&, const ZoScrollInfo&) = default;
};

// An arrow at one end of the bar: whether it is there, the height of its state
// image (-1 when its images failed, which lays it out with no size) and how many
// pixels of it the track may use.
struct ZoScrollArrow
{
    bool present = false;
    int imageHeight = -1;
    int overlap = 0;
};

struct ZoScrollTrack
{
    UINT trackLength = 0;
    int trackStart = 0;
    UINT thumbLength = 0;
    friend bool operator==(const ZoScrollTrack&, const ZoScrollTrack&) = default;
};

namespace ZoScroll
{
// The page leaves part of the range unseen and the bar is not forced hidden.
[[nodiscard]] bool IsScrollable(const ZoScrollInfo& info, bool forceHidden);
// Where n lines down (or up) lead; false when the bar does not move at all,
// in which case the host is not told.
[[nodiscard]] bool LineDown(const ZoScrollInfo& info, int n, int* position);
[[nodiscard]] bool LineUp(const ZoScrollInfo& info, int n, int* position);
// After the range shrank from oldRange: the position pulled back by as much; false
// when it stays (clamping off, the range did not shrink, or the position is at 0).
[[nodiscard]] bool ClampAfterShrink(UINT oldRange, const ZoScrollInfo& info, bool clamp, int* position);
// The track between the arrows and the thumb length; thumbImageHeight is 0 without thumb.
[[nodiscard]] ZoScrollTrack ComputeTrack(int barHeight, const ZoScrollArrow& up, const ZoScrollArrow& down,
                                         const ZoScrollInfo& info, int thumbImageHeight);
// The thumb's distance below the track start for the position.
[[nodiscard]] int ThumbOffset(const ZoScrollInfo& info, UINT trackLength);
// Lines a drag of d pixels from the thumb's top moves: positive down, negative up.
[[nodiscard]] int DragLines(const ZoScrollInfo& info, int d, UINT trackLength);
// Lines a wheel turn moves: positive down, negative up.
[[nodiscard]] int WheelLines(int delta, int lineStep);
} // namespace ZoScroll
