#pragma once
// The undelete page's rules, apart from its windows: which found items a
// category and partition show, the name search with its narrowing, the order
// of the partitions in the chooser, the first row a list can show, and what
// the restore takes.
//
//   std::vector<int> view = CategoryView(items, FileCategory::Photo, volume, reverse);
//   SearchState search;
//   search.Apply(items, view, SearchPattern(L"ab"));   // search.listed: the rows
#include "modules/filerescue/engine/FoundItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filerescue
{
// The indices of the items still listed (not null: a restored item is null),
// of the category and the volume, ascending, or descending on demand.
[[nodiscard]] std::vector<int> CategoryView(const std::vector<FoundItem*>& items, FileCategory category,
                                            uint32_t volume, bool reverse);

// "*" + the text upper-cased + "*"; the empty text gives "**", which lists everything.
[[nodiscard]] std::wstring SearchPattern(const std::wstring& text);

// The listed view of a category view under a search. Typing on narrows what is
// listed at the moment; any other change (a deleted letter, a new pattern)
// filters the whole category view again.
struct SearchState
{
    std::vector<int> listed;
    // The last pattern without its outer asterisks; empty after every rebuild.
    std::wstring previous;

    // A rebuilt category view: the search starts again from it.
    void Reset() { previous.clear(); }
    void Apply(const std::vector<FoundItem*>& items, const std::vector<int>& categoryView, const std::wstring& pattern);
};

// The chooser's order of the volume names: ascending by plain code units (a
// prefix first), equal names keeping their order. Gives volume indices.
[[nodiscard]] std::vector<int> VolumeDisplayOrder(const std::vector<std::wstring>& names);

// The list's first row: never past the last full page of the category view.
[[nodiscard]] int ClampFirstVisible(int first, int categoryCount, int visibleRows);

// What a restore takes: the checked items still listed, in the order they were
// checked, their distinct volume indices in meeting order and their total size.
struct RestoreSelection
{
    std::vector<FoundItem*> items;
    std::vector<uint32_t> volumes;
    uint64_t totalBytes = 0;
};
[[nodiscard]] RestoreSelection SelectForRestore(const std::vector<FoundItem*>& items, const std::vector<int>& checked);
} // namespace filerescue
