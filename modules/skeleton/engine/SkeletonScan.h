#pragma once
// The skeleton's engine: what the module looks at, kept apart from the module
// object and from every window so that its tests reach it directly. It lists
// the ".tmp" files that lie in one folder and turns their count into a level.
// A copy replaces both with its own work and keeps the split.
#include <cstdint>
#include <string>
#include <vector>

namespace skeleton
{
struct Finding
{
    std::wstring name;
    uint64_t bytes = 0;
};

// The ".tmp" files directly in folder (no sub-folders), in the order the file
// system lists them. Links are skipped, never followed: a link can lead a
// module out of the place it was given. A folder that cannot be read gives no
// findings and a trace line, never an error to the host.
[[nodiscard]] std::vector<Finding> ScanFolder(const std::wstring& folder);

// The module's level for a number of findings: 0 for none, 10 for each, at most 100.
[[nodiscard]] double LevelFor(size_t count);
} // namespace skeleton
