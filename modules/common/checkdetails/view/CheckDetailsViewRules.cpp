/*
 * Turns a list of entries, some expanded, into flat list lines, and does the arithmetic for rows,
 * scrolling and columns without touching a window. CountLines and MapLine must agree on one order:
 * each entry, then its sub-entries if its position is in the expanded vector. That vector is
 * unsorted and holds display positions, so it loses its meaning once the entries are reordered.
 */
#include "modules/common/checkdetails/view/CheckDetailsViewRules.h"

#include <algorithm>

namespace CheckDetailsView
{
bool IsExpanded(const std::vector<int32_t>& expanded, int32_t position)
{
    return std::find(expanded.begin(), expanded.end(), position) != expanded.end();
}

int32_t CountLines(const CCheckDetails& details, const std::vector<int32_t>& expanded)
{
    const int32_t entries = details.GetCount(-1, false);
    int32_t lines = entries;
    for (int32_t position = 0; position < entries; ++position)
    {
        if (IsExpanded(expanded, position))
            lines += details.GetCount(position, true);
    }
    return lines;
}

Line MapLine(const CCheckDetails& details, const std::vector<int32_t>& expanded, int32_t line, int32_t cachedLineCount)
{
    if (line < 0 || line > cachedLineCount)
        return {};
    const int32_t entries = details.GetCount(-1, false);
    int32_t at = 0;
    for (int32_t position = 0; position < entries; ++position)
    {
        if (at == line)
            return {position, -1};
        ++at;
        if (!IsExpanded(expanded, position))
            continue;
        const int32_t subs = details.GetCount(position, true);
        if (line < at + subs)
            return {position, line - at};
        at += subs;
    }
    return {};
}

void ToggleExpanded(std::vector<int32_t>& expanded, int32_t position)
{
    if (IsExpanded(expanded, position))
        expanded.erase(std::remove(expanded.begin(), expanded.end(), position), expanded.end());
    else
        expanded.push_back(position);
}

RowPlan PlanRows(const std::vector<int>& heights, int room, int itemHeight)
{
    RowPlan plan;
    int sum = 0;
    // The test comes before the height is added, so the last row shown may be cut off: heights 40,
    // 40, 40 in a room of 70 show two rows. A negative room shows none.
    for (const int height : heights)
    {
        if (sum > room)
            break;
        sum += height;
        ++plan.visible;
    }
    // Hidden rows are never made again; only a page with every row showing grows.
    if (plan.visible < heights.size() || itemHeight <= 0)
        return plan;
    while (sum + itemHeight <= room)
    {
        sum += itemHeight;
        ++plan.create;
    }
    return plan;
}

// The outer max wins for short lists: 3 lines in 5 rows give -2, hence 0.
int32_t ClampScroll(int32_t position, int32_t lineCount, int32_t visibleRows)
{
    return std::max(0, std::min(position, lineCount - visibleRows));
}

// Columns are stacked from the right. Width 600 with scroll space 20 puts selection at 460,
// additional at 340 and count at 220; without the additional column, count moves to 340.
ColumnPlaces PlaceColumns(int width, int scrollSpace, int top, int nameLeft, bool hasCount, bool hasAdditional)
{
    ColumnPlaces places;
    const int bottom = top + kHeaderHeight;
    const int selectionLeft = width - scrollSpace - kColumnWidth;
    places.selection = {selectionLeft, top, selectionLeft + kColumnWidth, bottom};
    int nameRight = selectionLeft;
    if (hasAdditional)
    {
        const int left = width - scrollSpace - 2 * kColumnWidth;
        places.additional = {left, top, left + kColumnWidth, bottom};
        nameRight = left;
    }
    if (hasCount)
    {
        const int left = width - scrollSpace - (hasAdditional ? 3 : 2) * kColumnWidth;
        places.count = {left, top, left + kColumnWidth, bottom};
        nameRight = left;
    }
    places.name = {nameLeft, top, std::max(nameLeft, nameRight), bottom};
    return places;
}

bool SomeEntryActive(const CCheckDetails& details)
{
    const int32_t entries = details.GetCount(-1, false);
    for (int32_t entry = 0; entry < entries; ++entry)
    {
        if (details.IsActive(entry, -1, false))
            return true;
    }
    return false;
}
} // namespace CheckDetailsView
