/*
 * Decides from free percentages and scan records whether a drive needs cleaning; nothing here
 * touches the disk. AnyDriveLow is the cheap first test, and PickFullDrive asks its junkOn
 * callback, usually TickedJunkOn, for the low drives only.
 */
#include "modules/junksweep/module/FullDrive.h"

#include <cmath>

namespace junksweep
{
namespace FullDriveRule
{
bool AnyDriveLow(const DriveMap& drives)
{
    for (const auto& [root, percent] : drives)
    {
        if (percent < kFreePercentLimit)
            return true;
    }
    return false;
}

uint64_t TickedJunkOn(const std::vector<TrashCategory>& categories,
                      const std::function<bool(const std::wstring& identifier)>& ticked, const std::wstring& root)
{
    uint64_t junk = 0;
    for (const TrashCategory& category : categories)
    {
        if (!ticked(category.identifier))
            continue;
        for (const TrashItem& item : category.items)
        {
            // "C:" is found in "C:\". An empty drive would be found in any root, hence the first
            // test.
            if (!item.drive.empty() && root.find(item.drive) != std::wstring::npos)
                junk += item.size;
        }
    }
    return junk;
}

std::optional<FullDrive> PickFullDrive(const DriveMap& drives,
                                       const std::function<uint64_t(const std::wstring& root)>& junkOn)
{
    FullDrive best;
    for (const auto& [root, percent] : drives)
    {
        if (percent >= kFreePercentLimit)
            continue;
        const uint64_t junk = junkOn(root);
        // best starts at 0 bytes, so a drive without junk is not picked.
        if (junk > best.junkBytes)
            best = {root, percent, junk};
    }
    if (best.junkBytes <= kJunkLimitBytes)
        return std::nullopt;
    return best;
}

int ShownPercent(double freePercent)
{
    // 19.3 is shown as 20.
    return static_cast<int>(std::ceil(freePercent));
}
} // namespace FullDriveRule
} // namespace junksweep
