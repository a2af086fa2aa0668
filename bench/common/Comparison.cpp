/*
 * Reduces each side's list of run times to one figure, divides ours by raw and prints the result
 * as one line on standard output. Report gets its figures through Picked, first with the
 * comparison's own pick, which alone decides the verdict, then with the best and the median for
 * information. Milliseconds turns two counter readings into the unit those lists hold. Nothing is
 * kept between calls.
 */
#include "bench/common/Comparison.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace bench
{
namespace
{
const char* PickName(Pick pick)
{
    switch (pick)
    {
    case Pick::kMedian:
        return "median";
    case Pick::kMean:
        return "mean";
    case Pick::kBest:
    default:
        return "best";
    }
}
} // namespace

double Picked(const std::vector<double>& runs, Pick pick)
{
    // Keeps an empty list away from the cases below, which would index an empty vector, divide by
    // zero or dereference end().
    if (runs.empty())
        return 0.0;
    switch (pick)
    {
    case Pick::kMedian: {
        // Sorts a copy, so the caller's runs stay in the order they were taken. Five runs give
        // element 2, four the mean of elements 1 and 2.
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
    }
    case Pick::kMean:
        return std::accumulate(runs.begin(), runs.end(), 0.0) / static_cast<double>(runs.size());
    case Pick::kBest:
    default:
        return *std::min_element(runs.begin(), runs.end());
    }
}

bool Report(const Comparison& comparison)
{
    const double ours = Picked(comparison.ours, comparison.pick);
    const double raw = Picked(comparison.raw, comparison.pick);
    // A raw time of 0, as with no runs, gives ratio 0 instead of a division by zero; the raw > 0.0
    // test below keeps that 0 from passing as a met goal.
    const double ratio = raw > 0.0 ? ours / raw : 0.0;
    const bool met = comparison.goal <= 0.0 || (raw > 0.0 && ratio <= comparison.goal);
    std::string goal = "no goal set";
    if (comparison.goal > 0.0)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "goal at most %.2f: %s", comparison.goal, met ? "met" : "missed");
        goal = text;
    }
    // Equal counts print once, as in "5 runs"; 5 of ours against 3 raw print as "5 and 3 runs".
    std::string runs = std::to_string(comparison.ours.size());
    if (comparison.raw.size() != comparison.ours.size())
        runs += " and " + std::to_string(comparison.raw.size());
    const char* plural = runs == "1" ? "run" : "runs";
    std::printf("%s: ours %.3f ms, raw %.3f ms, ratio %.2f (%s), %s of %s %s", comparison.name.c_str(), ours, raw,
                ratio, goal.c_str(), PickName(comparison.pick), runs.c_str(), plural);
    // The best and the median beside the pick the goal is held to.
    for (const Pick other : {Pick::kBest, Pick::kMedian})
    {
        if (other == comparison.pick)
            continue;
        const double otherOurs = Picked(comparison.ours, other);
        const double otherRaw = Picked(comparison.raw, other);
        std::printf("; %s: ours %.3f ms, raw %.3f ms, ratio %.2f", PickName(other), otherOurs, otherRaw,
                    otherRaw > 0.0 ? otherOurs / otherRaw : 0.0);
    }
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // 25,000 ticks at 10,000,000 ticks a second give 2.5.
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
} // namespace bench
