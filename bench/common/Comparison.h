#pragma once
// The one output of every benchmark: our time against the raw baseline's,
// measured in the same run, their ratio and the goal it is held to, in one line
// that reads alike for every program of bench/:
//
//   junk-scan: ours 61.2 ms, raw 50.3 ms, ratio 1.22 (goal at most 1.30: met), best of 5 runs
//
// A missed goal is printed, never an exit code: a loaded machine may miss it,
// and the programs fail only when the work itself went wrong.
#include <windows.h>

#include <string>
#include <vector>

namespace bench
{
// How a side's runs become its one time.
enum class Pick
{
    kBest,   // the quickest run: the least disturbed by the machine
    kMedian, // for runs that differ by design, such as a first one
    kMean,   // for many short trips, where one run says little
};

struct Comparison
{
    std::string name;         // the program's folder under bench/
    std::vector<double> ours; // milliseconds, one per run
    std::vector<double> raw;  // milliseconds, one per run
    double goal = 0.0;        // the highest ratio ours/raw that meets it; 0: none set
    Pick pick = Pick::kBest;
};

// A side's time by the pick; 0 for no runs.
[[nodiscard]] double Picked(const std::vector<double>& runs, Pick pick);

// Prints the comparison's line; false when a goal is set and missed.
bool Report(const Comparison& comparison);

// Milliseconds between two performance-counter readings.
[[nodiscard]] double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to);

// Measures one call of work in milliseconds.
template <typename Work> double Timed(Work work)
{
    LARGE_INTEGER start{};
    LARGE_INTEGER stop{};
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&stop);
    return Milliseconds(start, stop);
}
} // namespace bench
