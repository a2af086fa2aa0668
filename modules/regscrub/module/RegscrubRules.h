#pragma once
// The registry cleaner module's rules over its details and measurements, kept
// apart from the module object so they can be tested as tables: the level of
// a problem count, the expected durations of its runs, the update of the two
// duration measurements, and which categories a resolve may clean when the
// saved details and the object's own disagree.
#include "modules/common/checkdetails/CheckDetails.h"

namespace regscrub
{
constexpr wchar_t kIdentifier[] = L"Regscrub";
constexpr unsigned kReuseDurationMs = 1000;
constexpr unsigned kScanDurationMs = 80000;
constexpr unsigned kDefaultResolveDurationMs = 300000;

// min(3 * sqrt(found), 100); 0 for no problem.
[[nodiscard]] double LevelForProblems(int found);

// The sum of the ticked entries' counts (additional texts read as decimal numbers).
[[nodiscard]] int SumTickedCounts(const CCheckDetails& details);

// Fast when known, else a quarter of Slow when known, else 300000 ms.
[[nodiscard]] unsigned ExpectedResolveDuration(int slowMs, int fastMs);

// The two duration measurements of the engine and its same-boot counter.
struct Measurement
{
    int slowMs = 0;
    int fastMs = 0;
    int sameBootCounter = 0;
};
// Takes the duration of a finished run into the measurements.
void UpdateMeasurement(Measurement& measurement, int elapsedMs);

// The ticks a resolve obeys: a category stays ticked only when the saved file
// ticks it too (another process may have unticked it there); a category the
// file does not know is not cleaned. Details without entries take the saved ones whole.
void TakeSavedTicks(CCheckDetails& own, const CCheckDetails& saved);
} // namespace regscrub
