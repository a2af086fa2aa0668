#pragma once
// The list control's rules as pure functions of its row heights and scroll
// values: which row stands at the top, where a row starts, whether a row lies
// in the visible slice, and the bounded sort.
#include "toolkit/controls/ZoScrollModel.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ZoList
{
// Sum of the heights of the rows before index.
[[nodiscard]] int RowOffset(const std::vector<int>& heights, size_t index);
// The top row: the position itself for a bar that counts rows (range = rows - 1),
// topRow in row mode, else the row found by walking the heights.
[[nodiscard]] int TopItemIndex(const std::vector<int>& heights, const ZoScrollInfo& info, bool byRow, UINT topRow);
// A row of content coordinates top..bottom is drawn for the position and list height; the edges count.
[[nodiscard]] bool IsRowInSlice(int top, int bottom, int position, int listHeight);
// A tenth of the page, rounded up.
[[nodiscard]] int LineStep(int page);

// Stable bubble sort in place: row i moves before row i - 1 while
// inOrderAfter(row i, row i - 1) is false. A consistent test ends with a pass
// without swaps; an inconsistent one still ends after as many passes as rows,
// so the window never hangs on it. Returns the passes made.
template <typename Row, typename InOrderAfter> int BubbleSort(std::vector<Row>& rows, InOrderAfter inOrderAfter)
{
    int passes = 0;
    const size_t count = rows.size();
    while (count >= 2 && static_cast<size_t>(passes) < count)
    {
        ++passes;
        bool swapped = false;
        for (size_t i = 1; i < count; ++i)
        {
            if (!inOrderAfter(rows[i], rows[i - 1]))
            {
                std::swap(rows[i], rows[i - 1]);
                swapped = true;
            }
        }
        if (!swapped)
            break;
    }
    return passes;
}

// The same sort over items whose order rests on what orderOf takes from each, taken once per item
// before the sort: item i moves before item i - 1 while inOrderAfter(order i, order i - 1) is false.
template <typename Item, typename OrderOf, typename InOrderAfter>
void SortByOrder(std::vector<Item>& items, OrderOf orderOf, InOrderAfter inOrderAfter)
{
    using Order = decltype(orderOf(items.front()));
    std::vector<std::pair<Order, size_t>> keyed;
    keyed.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keyed.emplace_back(orderOf(items[i]), i);
    (void)BubbleSort(keyed, [&](const std::pair<Order, size_t>& item, const std::pair<Order, size_t>& previous) {
        return inOrderAfter(item.first, previous.first);
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const auto& each : keyed)
        sorted.push_back(std::move(items[each.second]));
    items = std::move(sorted);
}
} // namespace ZoList
