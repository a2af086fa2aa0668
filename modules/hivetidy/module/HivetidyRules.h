#pragma once
// The rules of the registry compaction module's check and resolve, as pure
// functions: when a stored figure is reused, how a figure ages after a
// compaction, which level and texts a result shows, how the scan times are
// learnt, and the progress of the resolve's closing wait.
#include <windows.h>

#include <cstdint>

namespace hivetidy
{

// A scan is reused for 14 days less a second.
constexpr int64_t kRescanAfterSeconds = 1209599;
constexpr int64_t kSecondsPerDay = 86400;
constexpr unsigned kScanDurationMs = 70000;
constexpr unsigned kStoredFigureDurationMs = 1000;
constexpr unsigned kDefaultResolveDurationMs = 20000;
constexpr DWORD kResolveWaitMs = 7000;
constexpr DWORD kResolveWaitStepMs = 333;
constexpr int kMaxFigure = 10000;
constexpr double kResolvePreparedProgress = 50.0;

// Local time as file time, in whole hours.
[[nodiscard]] int64_t HourNumber(const FILETIME& localTime);
// The current local hour number.
[[nodiscard]] int64_t CurrentHourNumber();
// Bit 1 or 2 of RebootPrepared: a compaction waits for the next boot.
[[nodiscard]] bool IsCompactionPending(int rebootPrepared);
// More than 14 days since the last real scan (seconds since 1970).
[[nodiscard]] bool IsScanDue(int64_t nowSeconds, int64_t lastScanSeconds);
// A figure from before a compaction, aged by the whole days since it:
// 0-2 days 0, 3-5 a tenth, 6-11 a fifth, 12-23 four tenths, 24-47 eight
// tenths, later whole. No compaction yet (lastSolve 0): unchanged.
[[nodiscard]] int AgeFigure(int figure, int64_t nowSeconds, int64_t lastSolveSeconds);

// The texts of a result, as text keys of the module's section.
struct CheckResultKeys
{
    double level = 0.0;
    const wchar_t* resultKey = nullptr; // null: the text "0"; else formatted with figure / 100
    const wchar_t* descriptionKey = nullptr;
    const wchar_t* detailsKey = nullptr;
    bool formatDetails = false; // the details text takes figure / 100 too
    // False: nothing was measured, so the check counts as one that did not
    // happen and ends aborted, and its result text says so in place of a 0,
    // which the row would show as the all-clear.
    bool measured = true;
};
// How a check got its figure.
enum class CheckOutcome
{
    kFigure,      // measured now, stored or kept for the hour
    kAborted,     // the host cancelled
    kNotMeasured, // the scan could not run, or found no hive file to compare with
};
[[nodiscard]] CheckResultKeys CheckResultFor(bool compactionPending, CheckOutcome outcome, int figure);
// The result text of a check that measured nothing.
constexpr wchar_t kNotMeasuredResultKey[] = L"IDS_DEFRAG_NOT_MEASURED_RESULT";

// The learnt durations of a check, in milliseconds.
struct ScanTimes
{
    int slow = 0;
    int fast = 0;
};
// checkNumber counts the checks since the module was loaded, 1 for the first.
// Slow keeps the longest check and, at the first one, drops to a check 20 %
// faster; fast learns the same way from the later checks, dropping at the
// second.
[[nodiscard]] ScanTimes UpdateScanTimes(ScanTimes times, int elapsedMs, int checkNumber);
// The expected duration of a resolve: the last one's, else 20 s.
[[nodiscard]] unsigned ResolveDuration(int lastSolveTimeMs);
// The percent the resolve's closing wait reports after elapsed ms; below 50.
[[nodiscard]] double ResolveWaitProgress(ULONGLONG elapsedMs);

} // namespace hivetidy
