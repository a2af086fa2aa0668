/*
 * Works out, from indices, what the list shows and what a restore takes. An index is a position in
 * the item vector, and null entries are skipped, so the other indices stay valid when an entry
 * becomes null. CategoryView gives the base list, SearchState filters it, and SelectForRestore
 * turns checked indices back into items.
 */
#include "modules/filerescue/page/FilerescuePageRules.h"

#include "foundation/system/FolderTools.h"

#include <algorithm>
#include <numeric>

namespace filerescue
{
std::vector<int> CategoryView(const std::vector<FoundItem*>& items, FileCategory category, uint32_t volume,
                              bool reverse)
{
    std::vector<int> view;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const FoundItem* item = items[i];
        if (item != nullptr && item->category == category && item->volumeIndex == volume)
            view.push_back(static_cast<int>(i));
    }
    if (reverse)
        std::reverse(view.begin(), view.end());
    return view;
}

std::wstring SearchPattern(const std::wstring& text)
{
    return L"*" + UpperText(text) + L"*";
}

// After "*AB*", the pattern "*ABC*" contains the previous "AB", so only the rows now listed are
// tested; going back to "*AB*" does not contain "ABC" and scans the whole category view. An empty
// pattern, unlike "**", copies the view and leaves previous as it was.
void SearchState::Apply(const std::vector<FoundItem*>& items, const std::vector<int>& categoryView,
                        const std::wstring& pattern)
{
    if (pattern.empty())
    {
        listed = categoryView;
        return;
    }
    const bool narrows = !previous.empty() && pattern.find(previous) != std::wstring::npos;
    // A copy, since listed is cleared before the loop reads its source.
    const std::vector<int> source = narrows ? listed : categoryView;
    listed.clear();
    for (const int index : source)
    {
        const FoundItem* item = index >= 0 && static_cast<size_t>(index) < items.size() ? items[index] : nullptr;
        if (item != nullptr && WildcardMatch(pattern.c_str(), UpperText(item->GetSortKey()).c_str()) == 0)
            listed.push_back(index);
    }
    // A pattern of asterisks alone leaves previous empty, so the next search starts from the whole
    // view.
    const size_t first = pattern.find_first_not_of(L'*');
    previous = first == std::wstring::npos ? std::wstring()
                                           : pattern.substr(first, pattern.find_last_not_of(L'*') - first + 1);
}

std::vector<int> VolumeDisplayOrder(const std::vector<std::wstring>& names)
{
    std::vector<int> order(names.size());
    // Positions are sorted, not names: "D:", "C:" gives 1, 0.
    std::iota(order.begin(), order.end(), 0);
    // std::wstring compares by code units, and a prefix sorts first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    return order;
}

// The floor of 0 is applied last, because a short list makes the upper bound negative: 3 items and
// 8 rows give -6, then 0.
int ClampFirstVisible(int first, int categoryCount, int visibleRows)
{
    return std::max(0, std::min(first, categoryCount - visibleRows - 1));
}

RestoreSelection SelectForRestore(const std::vector<FoundItem*>& items, const std::vector<int>& checked)
{
    RestoreSelection selection;
    for (const int index : checked)
    {
        FoundItem* item = index >= 0 && static_cast<size_t>(index) < items.size() ? items[index] : nullptr;
        if (item == nullptr)
            continue;
        if (std::find(selection.volumes.begin(), selection.volumes.end(), item->volumeIndex) == selection.volumes.end())
            selection.volumes.push_back(item->volumeIndex);
        selection.items.push_back(item);
        // A size below zero adds nothing; cast to unsigned it would become a huge number.
        selection.totalBytes += item->size > 0 ? static_cast<uint64_t>(item->size) : 0;
    }
    return selection;
}
} // namespace filerescue
