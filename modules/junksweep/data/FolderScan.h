#pragma once
// One folder listing per folder, with the item's filter: the filter also
// decides which sub-folders are seen. Sub-folders that are reparse points
// (junctions, symbolic links) are never entered.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace junksweep
{
struct FoundFile
{
    std::wstring path;
    uint64_t size = 0;
};

// folder ends in a backslash. The files found, sorted by path (UTF-16 code units).
std::vector<FoundFile> CollectFolderFiles(const std::wstring& folder, const std::wstring& filter, bool recursive);
} // namespace junksweep
