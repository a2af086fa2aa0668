/*
 * Converts between scroll positions and pixels for the scroll bar, without any state of its own.
 * The movement functions return false when nothing moves and leave the output position untouched.
 * ComputeTrack supplies the track length that ThumbOffset and DragLines scale by, so all three
 * must be given the same range data to agree.
 */
#include "toolkit/controls/ZoScrollModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Limits to the int range instead of letting a large 64-bit result wrap.
int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// range - minimum as the unsigned span the thumb scales by.
UINT Span(const ZoScrollInfo& info)
{
    return info.range - info.minimum;
}
} // namespace

namespace ZoScroll
{
bool IsScrollable(const ZoScrollInfo& info, bool forceHidden)
{
    return !forceHidden && info.page < Span(info);
}

bool LineDown(const ZoScrollInfo& info, int n, int* position)
{
    // The last position still shows a full page: range 1000 and page 50 give 950. The 64-bit
    // arithmetic keeps position + n from overflowing.
    const int64_t last = static_cast<int64_t>(static_cast<int>(info.range)) - static_cast<int>(info.page);
    if (n <= 0 || info.position >= last)
        return false;
    *position = ClampToInt(std::min<int64_t>(static_cast<int64_t>(info.position) + n, last));
    return true;
}

bool LineUp(const ZoScrollInfo& info, int n, int* position)
{
    if (n <= 0 || info.position <= 0)
        return false;
    *position = ClampToInt(std::max<int64_t>(static_cast<int64_t>(info.position) - n, static_cast<int>(info.minimum)));
    return true;
}

bool ClampAfterShrink(UINT oldRange, const ZoScrollInfo& info, bool clamp, int* position)
{
    // With a range going from 100 to 80, position 50 moves to 30, while position 10 stops at the
    // minimum.
    const int64_t shrunk = static_cast<int64_t>(static_cast<int>(oldRange)) - static_cast<int>(info.range);
    if (!clamp || shrunk <= 0 || info.position <= 0)
        return false;
    *position = ClampToInt(std::max<int64_t>(static_cast<int>(info.minimum), info.position - shrunk));
    return true;
}

ZoScrollTrack ComputeTrack(int barHeight, const ZoScrollArrow& up, const ZoScrollArrow& down, const ZoScrollInfo& info,
                           int thumbImageHeight)
{
    // A bar of 200 with two arrows 15 high, each overlapping by 2, leaves 200 - 13 - 13 = 174,
    // starting at 13.
    int64_t track = barHeight;
    int start = 0;
    if (up.present)
    {
        const int height = std::max(up.imageHeight, 0);
        track += up.overlap - height;
        start = height - up.overlap;
    }
    if (down.present)
        track += down.overlap - std::max(down.imageHeight, 0);
    ZoScrollTrack result;
    result.trackStart = start;
    result.trackLength = static_cast<UINT>(std::max<int64_t>(track, 0));
    // An empty span would divide by zero: the thumb then fills the track.
    const UINT span = Span(info);
    // The thumb's share is the page's share of the span: page 50 of 1000 on a track of 174 is 8.7,
    // rounded up to 9.
    const double length =
        span == 0 ? result.trackLength
                  : std::ceil(static_cast<double>(info.page) / static_cast<double>(span) * result.trackLength);
    result.thumbLength = static_cast<UINT>(std::clamp(length, 0.0, 4294967295.0));
    if (thumbImageHeight > 0 && result.thumbLength < static_cast<UINT>(thumbImageHeight))
    {
        // A thumb is not made shorter than its image. The track gives up that length, since
        // offsets are scaled by it: with a 20 pixel image, 174 becomes 154, and the thumb's lower
        // end stays inside the track.
        result.thumbLength = static_cast<UINT>(thumbImageHeight);
        result.trackLength = result.trackLength > result.thumbLength ? result.trackLength - result.thumbLength : 0;
    }
    return result;
}

int ThumbOffset(const ZoScrollInfo& info, UINT trackLength)
{
    const UINT span = Span(info);
    if (info.range <= info.minimum || span == 0)
        return 0;
    // Position 475 of 1000 on a track of 154 gives 73.15, rounded up to 74.
    return ClampToInt(
        static_cast<int64_t>(std::ceil(static_cast<double>(info.position) / static_cast<double>(span) * trackLength)));
}

int DragLines(const ZoScrollInfo& info, int d, UINT trackLength)
{
    if (trackLength == 0 || d == 0)
        return 0;
    // Both directions round towards zero: with span 1000 and track 154, a drag of 10 pixels gives
    // 64 lines and one of -10 gives -64. Widening d before the negation covers INT_MIN.
    const double span = Span(info);
    if (d > 0)
        return ClampToInt(static_cast<int64_t>(std::floor(span * d / trackLength)));
    return -ClampToInt(
        static_cast<int64_t>(std::floor(static_cast<double>(-static_cast<int64_t>(d)) / trackLength * span)));
}

int WheelLines(int delta, int lineStep)
{
    // The sign comes from delta alone: with a step of 3, one notch of 120 gives -3, which is up,
    // and -120 gives 3, which is down.
    const auto amount = static_cast<int64_t>(std::abs(std::ceil(delta / 120.0) * lineStep));
    return ClampToInt(delta < 0 ? amount : -amount);
}
} // namespace ZoScroll
