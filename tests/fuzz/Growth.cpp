#include "tests/fuzz/Growth.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace fuzz
{
namespace
{
constexpr int kRuns = 3;
// Below this a base time is mostly timer and start-up; it is taken as this.
constexpr double kLeastBaseMs = 2.0;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
} // namespace

std::string CheckGrowth(const std::string& reader, const std::function<std::string(size_t scale)>& make,
                        const std::function<std::string(const std::string& input)>& read)
{
    const std::string inputs[] = {make(1), make(kGrowthScale)};
    double best[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int run = 0; run < kRuns; ++run)
        for (size_t size = 0; size < 2; ++size)
        {
            LARGE_INTEGER start{};
            LARGE_INTEGER stop{};
            QueryPerformanceCounter(&start);
            const std::string problem = read(inputs[size]);
            QueryPerformanceCounter(&stop);
            if (!problem.empty())
                return "the growth input of " + std::to_string(inputs[size].size()) + " bytes: " + problem;
            best[size] = std::min(best[size], Milliseconds(start, stop));
        }
    const double ratio = best[1] / std::max(best[0], kLeastBaseMs);
    std::printf("fuzz %s growth: %zu bytes in %.1f ms, %zu bytes in %.1f ms, ratio %.1f (at most %.0f)\n",
                reader.c_str(), inputs[0].size(), best[0], inputs[1].size(), best[1], ratio, kGrowthLimit);
    if (ratio > kGrowthLimit)
        return "the time grows faster than the input: " + std::to_string(kGrowthScale) + " times the input took " +
               std::to_string(ratio) + " times as long";
    return {};
}
} // namespace fuzz
