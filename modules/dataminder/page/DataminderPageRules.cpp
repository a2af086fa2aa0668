/*
 * Does the arithmetic behind the page's controls, without touching a window. The functions work
 * only on their arguments and keep no state, so they can be called in any order. SliderSize and
 * SliderPosition convert between the same two scales and have to be changed together.
 */
#include "modules/dataminder/page/DataminderPageRules.h"

#include <algorithm>
#include <cmath>

namespace dataminder
{
namespace
{
constexpr uint32_t kSliderMaximum = 100;
constexpr uint32_t kGiBScaleStart = 50;
constexpr int kBarInset = 10;
constexpr int kBarWidthLoss = 30; // the two insets and the gaps between the segments
constexpr int kBarTop = 15;
constexpr int kBarBottom = 37;
constexpr int kBarGap = 2;

constexpr int kChooserRightInset = 30;
constexpr int kChooserLeastWidth = 180;

// Rounding up gives even a tiny share one pixel: 1 of 1000 on a width of 600 is 0.6 and becomes 1.
// A total of 0 is caught before the division.
int SegmentWidth(uint64_t size, uint64_t total, double width)
{
    if (total == 0 || size == 0 || width <= 0.0)
        return 0;
    return static_cast<int>(std::ceil(static_cast<double>(size) / static_cast<double>(total) * width));
}
} // namespace

uint64_t SliderSize(double position)
{
    const double clamped = std::clamp(position, 0.0, static_cast<double>(kSliderMaximum));
    const auto p = static_cast<uint64_t>(std::ceil(clamped));
    // Position 25 gives 500 MiB and 49 gives 980 MiB; only position 0 falls to the lower limit.
    if (p < kGiBScaleStart)
        return std::max(p * kSliderStepBytes, kLargeItemBytes);
    // Position 50 gives 1 GiB and 100 gives 51 GiB.
    return (p - (kGiBScaleStart - 1)) * kGiB;
}

uint32_t SliderPosition(uint64_t size)
{
    if (size < kGiB)
        return static_cast<uint32_t>(size / kSliderStepBytes);
    // Fractions are cut off, so 1.5 GiB stands at 50. The cap comes before the cast and holds
    // sizes over 51 GiB at 100.
    const double position = static_cast<double>(size) / static_cast<double>(kGiB) + (kGiBScaleStart - 1);
    return static_cast<uint32_t>(std::min(position, static_cast<double>(kSliderMaximum)));
}

int64_t BarFigures::Other() const
{
    // The unsigned subtraction may wrap; the cast turns it into the negative number: 100 - 60 - 50
    // gives -10.
    return static_cast<int64_t>(total - free - video - photos - audio);
}

BarFigures FiguresOf(const PartitionRecord& partition)
{
    return {partition.totalBytes, partition.freeBytes, partition.groupBytes[kGroupVideo],
            partition.groupBytes[kGroupPhoto], partition.groupBytes[kGroupAudio]};
}

// With a client 630 wide and a total of 8, made of video 4 and photos, audio and free 1 each, the
// segments are 10 to 310, 312 to 387, 389 to 464 and, from the right, 545 to 620; other gets 466
// to 543.
std::array<RECT, kBarSegmentCount> PlaceBar(const RECT& client, const BarFigures& figures)
{
    const double width = static_cast<double>(client.right - client.left - kBarWidthLoss);
    const int top = client.top + kBarTop;
    const int bottom = client.top + kBarBottom;
    std::array<RECT, kBarSegmentCount> bar{};
    int left = client.left + kBarInset;
    const uint64_t media[] = {figures.video, figures.photos, figures.audio};
    for (size_t i = 0; i < 3; ++i)
    {
        if (i > 0)
            left = bar[i - 1].right + kBarGap;
        bar[i] = RECT{left, top, left + SegmentWidth(media[i], figures.total, width), bottom};
    }
    const int right = client.right - kBarInset;
    bar[kBarFree] = RECT{right - SegmentWidth(figures.free, figures.total, width), top, right, bottom};
    const int otherLeft = bar[kBarAudio].right + kBarGap;
    // Keeps the rectangle from turning inside out when the media reach the free segment.
    const int otherRight = std::max(otherLeft, static_cast<int>(bar[kBarFree].left - kBarGap));
    bar[kBarOther] = RECT{otherLeft, top, otherRight, bottom};
    return bar;
}

RowBinding BindRow(const std::vector<RowRef>& rows, int32_t first, size_t control)
{
    // Added in 64 bits, so that a large first line cannot overflow.
    const int64_t line = static_cast<int64_t>(first) + static_cast<int64_t>(control);
    if (line < 0 || line >= static_cast<int64_t>(rows.size()))
        return {};
    const RowRef row = rows[static_cast<size_t>(line)];
    const bool continues =
        line + 1 < static_cast<int64_t>(rows.size()) && rows[static_cast<size_t>(line + 1)].folder == row.folder;
    return {true, row, continues};
}

ChooserPlace PlaceChooser(int pageWidth, int fittingWidth, int leftmost)
{
    const int right = pageWidth - kChooserRightInset;
    // The least width wins over leftmost. On a page 800 wide with leftmost 500, a fitting width of
    // 300 is cut to 270; with leftmost 700 the box still gets 180 and starts at 590.
    const int width = std::max(kChooserLeastWidth, std::min(fittingWidth, right - leftmost));
    return {right - width, width};
}
} // namespace dataminder
