#pragma once
// The free-space watch's rules, pure so tests run them on any figures.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dataminder
{
struct DriveSpace
{
    double freePercent = 100.0; // 0 to 100; 100 when unknown
    uint64_t freeBytes = 0;
};

namespace FreeSpaceRule
{
constexpr double kFullPercent = 5.0;
constexpr uint64_t kFullBytes = 5ull * 1024 * 1024 * 1024; // 5,368,709,120
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kQuietDays = 7;

// The drive with the lowest free percent, the first of equals; none when every
// drive is at 100 (unknown drives count as 100 and are never picked).
[[nodiscard]] std::optional<size_t> LowestDrive(const std::vector<DriveSpace>& drives);
// Strictly below 5.0 % and below 5 GiB free.
[[nodiscard]] bool IsFull(const DriveSpace& drive);
// A message is due when none was sent yet (last 0) or 8 whole days have passed since.
[[nodiscard]] bool IsDue(int64_t now, int64_t last);
} // namespace FreeSpaceRule
} // namespace dataminder
