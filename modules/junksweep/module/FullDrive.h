#pragma once
// The vidararid's rule for a drive that runs full: below 20 % free with more
// than 500 MiB of junk in ticked categories on it.
#include "modules/junksweep/data/TrashRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace junksweep
{
namespace FullDriveRule
{
constexpr double kFreePercentLimit = 20.0;
constexpr uint64_t kJunkLimitBytes = 524288000; // 500 MiB; exactly this is not enough

// Drive root ("C:\") -> free percent, ordered by the root's code units.
using DriveMap = std::map<std::wstring, double>;

struct FullDrive
{
    std::wstring root;
    double freePercent = 100.0;
    uint64_t junkBytes = 0;
};

// Some drive lies below the free-space limit.
[[nodiscard]] bool AnyDriveLow(const DriveMap& drives);
// Bytes of the files directly in the top-level categories that stand in the
// ticked list (nested sub-categories do not count) whose drive occurs in root.
[[nodiscard]] uint64_t TickedJunkOn(const std::vector<TrashCategory>& categories,
                                    const std::function<bool(const std::wstring& identifier)>& ticked,
                                    const std::wstring& root);
// Among the low drives, the one with most junk (the earlier one on a tie),
// when that junk is above the limit.
[[nodiscard]] std::optional<FullDrive> PickFullDrive(const DriveMap& drives,
                                                     const std::function<uint64_t(const std::wstring& root)>& junkOn);
// The free percent as the message shows it: rounded up.
[[nodiscard]] int ShownPercent(double freePercent);
} // namespace FullDriveRule
} // namespace junksweep
