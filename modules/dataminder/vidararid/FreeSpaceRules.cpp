/*
 * Picks the emptiest drive, judges whether it is nearly full, and keeps the quiet time between
 * messages.
 */
#include "modules/dataminder/vidararid/FreeSpaceRules.h"

namespace dataminder::FreeSpaceRule
{
std::optional<size_t> LowestDrive(const std::vector<DriveSpace>& drives)
{
    std::optional<size_t> lowest;
    double best = 100.0;
    for (size_t i = 0; i < drives.size(); ++i)
    {
        if (drives[i].freePercent < best)
        {
            best = drives[i].freePercent;
            lowest = i;
        }
    }
    return lowest;
}

bool IsFull(const DriveSpace& drive)
{
    return drive.freePercent < kFullPercent && drive.freeBytes < kFullBytes;
}

bool IsDue(int64_t now, int64_t last)
{
    // Division drops the part day: 7 days 23 hours gives 7 and stays quiet, 691,200 seconds gives
    // 8 and is due.
    return last == 0 || (now - last) / kSecondsPerDay > kQuietDays;
}
} // namespace dataminder::FreeSpaceRule
