#pragma once
// One folder listing per folder, with the item's filter: the filter also
// decides which sub-folders are seen. Sub-folders that are reparse points
// (junctions, symbolic links) are never entered.
#include <cstdint>
#include <functional>
#include <string>

namespace junksweep
{
// Takes a file found: its full path (valid for the call only) and its size.
using FoundFileSink = std::function<void(const std::wstring& path, uint64_t size)>;

// folder ends in a backslash. Hands each file found to found, in the order of
// their paths (UTF-16 code units); no list of them is made on the way, since
// a large tree's list costs more than its walk.
void CollectFolderFiles(const std::wstring& folder, const std::wstring& filter, bool recursive,
                        const FoundFileSink& found);
} // namespace junksweep
