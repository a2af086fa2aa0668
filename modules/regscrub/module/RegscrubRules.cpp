/*
 * These are pure rules over a details list and a caller's measurement record; nothing is
 * remembered between calls. Ticked counts are summed into one number, and a problem count becomes
 * a level on a flattening curve. UpdateMeasurement keeps two run durations, from which the
 * expected resolve time is taken. The saved ticks can only narrow what a filled list already has
 * ticked.
 */
#include "modules/regscrub/module/RegscrubRules.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace regscrub
{
namespace
{
constexpr double kLevelFactor = 3.0;
constexpr double kMaxLevel = 100.0;
constexpr int kResolveShare = 4;
// A later run counts as faster only when it took less than 100/120 of the earlier one.
constexpr long long kFasterNumerator = 120;
constexpr long long kFasterDenominator = 100;

bool Faster(int elapsedMs, int thanMs)
{
    // Multiplying across in 64 bits avoids both rounding and overflow: against 1200 ms, 999 ms
    // counts as faster and 1000 ms does not.
    return static_cast<long long>(elapsedMs) * kFasterNumerator < static_cast<long long>(thanMs) * kFasterDenominator;
}
} // namespace

double LevelForProblems(int found)
{
    if (found < 1)
        return 0.0;
    // 100 problems give 30; the cap takes over from 1112 problems on.
    return std::min(kLevelFactor * std::sqrt(static_cast<double>(found)), kMaxLevel);
}

int SumTickedCounts(const CCheckDetails& details)
{
    long long sum = 0;
    const int32_t count = details.GetCount(-1, false);
    for (int32_t entry = 0; entry < count; ++entry)
    {
        if (details.IsActive(entry, -1, false))
            sum += std::wcstol(details.GetAdditional(entry, -1, false).c_str(), nullptr, 10);
    }
    // Text without a leading number adds 0. The wide sum is clamped, so a negative total becomes 0
    // and a huge one INT32_MAX.
    return static_cast<int>(std::clamp<long long>(sum, 0, INT32_MAX));
}

unsigned ExpectedResolveDuration(int slowMs, int fastMs)
{
    if (fastMs > 0)
        return static_cast<unsigned>(fastMs);
    if (slowMs > 0)
        return static_cast<unsigned>(slowMs / kResolveShare);
    return kDefaultResolveDurationMs;
}

// A longer run raises a duration at once, while a shorter one lowers it only when clearly faster
// and only at counter 0 for slowMs or 1 for fastMs. From an empty record, runs of 1000, 400 and
// 300 ms leave slowMs 1000, fastMs 400 and the counter at 3.
void UpdateMeasurement(Measurement& measurement, int elapsedMs)
{
    if (measurement.slowMs == 0 || measurement.slowMs < elapsedMs)
        measurement.slowMs = elapsedMs;
    if (measurement.sameBootCounter != 0)
    {
        if (measurement.fastMs == 0 || measurement.fastMs < elapsedMs)
            measurement.fastMs = elapsedMs;
        if (measurement.sameBootCounter == 1 && Faster(elapsedMs, measurement.fastMs))
        {
            measurement.fastMs = elapsedMs;
            measurement.sameBootCounter = 2;
            return;
        }
    }
    else if (Faster(elapsedMs, measurement.slowMs))
    {
        measurement.slowMs = elapsedMs;
    }
    ++measurement.sameBootCounter;
}

void TakeSavedTicks(CCheckDetails& own, const CCheckDetails& saved)
{
    const int32_t count = own.GetCount(-1, false);
    if (count == 0)
    {
        own = saved;
        return;
    }
    for (int32_t entry = 0; entry < count; ++entry)
    {
        int32_t savedEntry = -1;
        int32_t savedSub = -1;
        const bool known = saved.FindEntry(&savedEntry, &savedSub, own.GetName(entry, -1, false), L"");
        // This only ever removes ticks, so an entry already unticked here stays so even when the
        // saved file ticks it.
        if (!known || !saved.IsActive(savedEntry, -1, false))
            own.SetActive(false, entry, -1, false);
    }
}
} // namespace regscrub
