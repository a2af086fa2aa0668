#pragma once
// The one output of every benchmark: our time against the raw baseline's,
// measured in the same run over several rounds, their ratio and the goal it is
// held to, in one line that reads alike for every program of bench/. The line
// gives both the best and the median round, so that one disturbed round cannot
// decide alone:
//
//   junk-scan: ours 61.200 ms, raw 50.300 ms, ratio 1.22 (goal at most 1.30: met), best of 5 runs;
//   median: ours 63.000 ms, raw 51.000 ms, ratio 1.24
//
// (one line). A missed goal is printed, never an exit code: a loaded machine may
// miss it, and the programs fail only when the work itself went wrong.
#include <windows.h>

#include <algorithm>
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

// The rounds a benchmark runs at least.
constexpr int kMinRounds = 3;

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

// Times rounds of both sides into the comparison (at least kMinRounds), each
// round starting with the other side than the one before, so that neither gets
// the quieter moments of the machine.
template <typename Ours, typename Raw> void RunRounds(Comparison& comparison, int rounds, Ours ours, Raw raw)
{
    for (int round = 0; round < std::max(rounds, kMinRounds); ++round)
    {
        if (round % 2 == 0)
            comparison.raw.push_back(Timed(raw));
        comparison.ours.push_back(Timed(ours));
        if (round % 2 != 0)
            comparison.raw.push_back(Timed(raw));
    }
}
} // namespace bench
