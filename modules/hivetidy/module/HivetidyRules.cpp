/*
 * Computes timing and display decisions of the check and resolve from arguments alone; only
 * CurrentHourNumber reads the system, for the clock. Figures are hundredths of a percent; times
 * come in seconds for ageing and rescans and in milliseconds for durations. In a check, the due
 * test chooses between scan and stored figure, ageing reduces the result, and CheckResultFor picks
 * its texts.
 */
#include "modules/hivetidy/module/HivetidyRules.h"

#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

namespace hivetidy
{
namespace
{
constexpr int64_t kFileTimePerHour = 36000000000LL;
constexpr int kPercentFactor = 100;
constexpr int kSlackPercent = 120;
} // namespace

int64_t HourNumber(const FILETIME& localTime)
{
    const uint64_t ticks = (static_cast<uint64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
    return static_cast<int64_t>(ticks / kFileTimePerHour);
}

int64_t CurrentHourNumber()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    FILETIME local{};
    SystemTimeToFileTime(&now, &local);
    return HourNumber(local);
}

bool IsCompactionPending(int rebootPrepared)
{
    return (rebootPrepared & (kBootCompactionRegistered | kFollowUpTaskRegistered)) != 0;
}

// A missing scan time read as 0 is long past and due; at exactly 1209600 seconds, 14 days, the
// stored figure has run out.
bool IsScanDue(int64_t nowSeconds, int64_t lastScanSeconds)
{
    return nowSeconds - lastScanSeconds > kRescanAfterSeconds;
}

// Whole days are cut off, so 2 days 23 hours still counts as 2 and gives 0. A figure of 1000
// becomes 100 on day 4, 200 on day 8 and 800 on day 30. A solve time in the future gives 0 too.
int AgeFigure(int figure, int64_t nowSeconds, int64_t lastSolveSeconds)
{
    if (lastSolveSeconds <= 0)
        return figure;
    const int64_t days = (nowSeconds - lastSolveSeconds) / kSecondsPerDay;
    if (days <= 2)
        return 0;
    if (days <= 5)
        return figure / 10;
    if (days <= 11)
        return figure / 5;
    if (days <= 23)
        return figure * 4 / 10;
    if (days <= 47)
        return figure * 8 / 10;
    return figure;
}

CheckResultKeys CheckResultFor(bool compactionPending, CheckOutcome outcome, int figure)
{
    if (compactionPending)
        return {0.0, nullptr, L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_RESTART_NEEDED", false};
    if (outcome == CheckOutcome::kAborted)
        return {0.0, nullptr, L"IDS_DEFRAG_NO_PROBLEM", L"IDS_DEFRAG_ABORTED", false};
    // Nothing was measured: never "compact", which would hold for the next 14 days.
    if (outcome == CheckOutcome::kNotMeasured)
        return {0.0, kNotMeasuredResultKey, L"IDS_DEFRAG_NOT_MEASURED", L"IDS_DEFRAG_ABORTED", false, false};
    if (figure > 0)
        return {figure / 100.0, L"IDS_DEFRAG_FOUND", L"IDS_DEFRAG_DESC_BAD", L"IDS_DEFRAG_DETA_BAD", true};
    return {0.0, nullptr, L"IDS_DEFRAG_DESC_OK", L"IDS_DEFRAG_DETA_OK", false};
}

ScanTimes UpdateScanTimes(ScanTimes times, int elapsedMs, int checkNumber)
{
    const int64_t t = elapsedMs;
    if (times.slow == 0 || times.slow < elapsedMs)
        times.slow = elapsedMs;
    if (checkNumber == 1)
    {
        // A stored 60000 with a 40000 ms check: 6000000 exceeds 4800000, so slow drops to 40000; a
        // stored 45000 stays. The 64-bit products keep long times from overflowing.
        if (int64_t{kPercentFactor} * times.slow > kSlackPercent * t)
            times.slow = elapsedMs;
        return times;
    }
    if (times.fast == 0 || times.fast < elapsedMs)
        times.fast = elapsedMs;
    if (checkNumber == 2 && int64_t{kPercentFactor} * times.fast > kSlackPercent * t)
        times.fast = elapsedMs;
    return times;
}

unsigned ResolveDuration(int lastSolveTimeMs)
{
    return lastSolveTimeMs > 0 ? static_cast<unsigned>(lastSolveTimeMs) : kDefaultResolveDurationMs;
}

double ResolveWaitProgress(ULONGLONG elapsedMs)
{
    return static_cast<double>(elapsedMs * 500 / kResolveWaitMs / 10);
}

} // namespace hivetidy
