/*
 * Measures how the cost of a reader grows with its input, by two routes that share no state.
 * CheckGrowth counts the heap work of one read at each of two scales and hands both counts to a
 * limit check, so its result can fail a run. TimeGrowth instead keeps the quickest of several
 * timed reads per scale, sets them beside a plain file read of the same bytes, and prints a table
 * without judging it. Both build their inputs before measuring and stop at the first read that
 * reports a problem.
 */
#include "tests/fuzz/Growth.h"

#include "tests/support/HeapWork.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace fuzz
{
namespace
{
// The base scale 1 has to stay first: the printed ratios divide by the entry at index 0.
constexpr size_t kTimedScales[] = {1, kGrowthScale, 64};
constexpr int kTimedRuns = 3;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

template <typename Work> double Timed(Work work)
{
    LARGE_INTEGER start{};
    LARGE_INTEGER stop{};
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&stop);
    return Milliseconds(start, stop);
}

// The least a reader of a file of lines does: the file read whole, each line
// hashed into a table, which takes a block for every line as the stores take
// one for every entry.
size_t RawRead(const std::filesystem::path& file)
{
    // Binary mode keeps line ends untranslated, so the bytes read are the bytes written.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unordered_map<std::string, size_t> lines;
    size_t start = 0;
    while (start < bytes.size())
    {
        // A last line without a line end makes find return npos, which min turns into the size.
        // For "a\nb" the lines are [0,1) and [2,3), then start becomes 4 and the loop ends.
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        // A repeated line keeps its first entry, so the returned size counts distinct lines.
        lines.emplace(bytes.substr(start, end - start), lines.size());
        start = end + 1;
    }
    return lines.size();
}
} // namespace

std::string CheckGrowth(const std::string& reader, const MakeAtScale& make, const ReadInput& read)
{
    // Made ahead of the counting, so that the blocks taken by make stay out of the reader's count.
    const std::string inputs[] = {make(1), make(kGrowthScale)};
    TestSupport::HeapWork work[2];
    for (size_t size = 0; size < 2; ++size)
    {
        std::string problem;
        work[size] = TestSupport::CountHeapWork([&] { problem = read(inputs[size]); });
        if (!problem.empty())
            return "the growth input of " + std::to_string(inputs[size].size()) + " bytes: " + problem;
    }
    std::printf("fuzz %s growth: %zu bytes take %llu heap blocks of %llu bytes, %zu bytes %llu of %llu\n",
                reader.c_str(), inputs[0].size(), static_cast<unsigned long long>(work[0].blocks),
                static_cast<unsigned long long>(work[0].bytes), inputs[1].size(),
                static_cast<unsigned long long>(work[1].blocks), static_cast<unsigned long long>(work[1].bytes));
    // The limit is 3.0 * 16 = 48, between the 16 of linear work and the 256 of quadratic work.
    return TestSupport::HeapGrowthProblem(work[0], work[1], kGrowthLimit);
}

std::string TimeGrowth(const std::string& reader, const MakeAtScale& make, const ReadInput& read)
{
    constexpr size_t kScales = std::size(kTimedScales);
    std::string inputs[kScales];
    for (size_t i = 0; i < kScales; ++i)
        inputs[i] = make(kTimedScales[i]);
    // The process id keeps runs at the same time from writing each other's file.
    const std::filesystem::path rawFile =
        std::filesystem::temp_directory_path() / (L"altivo-growth-" + std::to_wstring(GetCurrentProcessId()) + L".txt");
    double ours[kScales];
    double raw[kScales];
    // Starting at the largest double lets the first run's time replace it in std::min.
    std::fill(std::begin(ours), std::end(ours), std::numeric_limits<double>::max());
    std::fill(std::begin(raw), std::end(raw), std::numeric_limits<double>::max());
    // Sizes and sides in turn, so that a busy moment of the machine falls on all alike.
    for (int run = 0; run < kTimedRuns; ++run)
        for (size_t i = 0; i < kScales; ++i)
        {
            std::string problem;
            ours[i] = std::min(ours[i], Timed([&] { problem = read(inputs[i]); }));
            if (!problem.empty())
                return "the growth input of " + std::to_string(inputs[i].size()) + " bytes: " + problem;
            // Written in the time as well: the readers take their input from a file they write.
            raw[i] = std::min(raw[i], Timed([&] {
                                  // The unnamed stream is destroyed at the end of this statement,
                                  // which flushes and closes the file before RawRead opens it.
                                  std::ofstream(rawFile, std::ios::binary | std::ios::trunc)
                                      .write(inputs[i].data(), static_cast<std::streamsize>(inputs[i].size()));
                                  (void)RawRead(rawFile);
                              }));
        }
    // With an error code, remove does not throw, so a leftover file does not fail the run.
    std::error_code ignored;
    std::filesystem::remove(rawFile, ignored);
    std::printf("fuzz %s growth, the quickest of %d reads (ratios to the base size; linear is the scale):\n",
                reader.c_str(), kTimedRuns);
    std::printf("  scale      bytes      ours ms   ratio     raw ms   ratio   ours/raw\n");
    // If the base takes 2 ms, 32 ms at scale 16 prints ratio 16.0, which is linear, while 512 ms
    // prints 256.0, which is quadratic.
    for (size_t i = 0; i < kScales; ++i)
        std::printf("  %5zu %10zu %12.2f %7.1f %10.2f %7.1f %10.2f\n", kTimedScales[i], inputs[i].size(), ours[i],
                    ours[i] / ours[0], raw[i], raw[i] / raw[0], ours[i] / raw[i]);
    return {};
}
} // namespace fuzz
