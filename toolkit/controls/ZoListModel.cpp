/*
 * Computes row offsets, the top row, slice visibility and the line step from plain numbers,
 * without touching a window.
 */
#include "toolkit/controls/ZoListModel.h"

#include <cmath>

int ZoList::RowOffset(const std::vector<int>& heights, size_t index)
{
    int offset = 0;
    for (size_t i = 0; i < index && i < heights.size(); ++i)
        offset += heights[i];
    return offset;
}

int ZoList::TopItemIndex(const std::vector<int>& heights, const ZoScrollInfo& info, bool byRow, UINT topRow)
{
    // Signed 64-bit arithmetic makes an empty list give -1, which matches no unsigned range.
    if (static_cast<long long>(info.range) == static_cast<long long>(heights.size()) - 1)
        return info.position;
    if (byRow)
        return static_cast<int>(topRow);
    int sum = 0;
    for (size_t i = 0; i < heights.size(); ++i)
    {
        // Heights 20, 20, 20 and position 25: the sum first reaches it at i = 2, so row 1 is
        // returned.
        if (info.position <= sum)
            return i == 0 ? 0 : static_cast<int>(i) - 1;
        sum += heights[i];
    }
    return 0;
}

bool ZoList::IsRowInSlice(int top, int bottom, int position, int listHeight)
{
    return top <= position + listHeight && bottom >= position;
}

int ZoList::LineStep(int page)
{
    return static_cast<int>(std::ceil(page / 10.0));
}
