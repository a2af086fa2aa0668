// The tracker's event history statbeacon.xml (one element per event key) at
// 1,000, 16,000 and 64,000 keys: the history's load against a raw read of the
// same file (read whole, each key and count put in a hashed table), both
// measured in the same run, and how each grows with the file.
//
// Two more lines tell where the time of a large file goes:
//   - the heap work of the load (blocks and bytes taken from operator new),
//     which grows as the file does;
//   - the load with every block taken from one region that is never given
//     back, instead of the heap of the system: what the load costs without the
//     heap's own bookkeeping. A load that grows faster than its file with the
//     system's heap and linearly without it spends the difference there.
// Each time is the clock time of one load, from a round of as many loads as
// make 64,000 keys (64 loads of the smallest file, one of the largest), the
// quickest of its rounds, sides and sizes taken in turn.
#include "bench/common/Comparison.h"
#include "tests/support/SandboxFolder.h"
#include "tests/tracker/HistoryText.h"
#include "tracker/classic/EventHistory.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr size_t kBaseKeys = 1000;
constexpr size_t kScales[] = {1, 4, 16, 64};
constexpr int kRounds = 7;
constexpr size_t kRegionBytes = size_t{512} << 20;

// The allocator seam of this program: the system's heap, or a region handed
// out in order and never given back while it is on.
struct Heap
{
    bool region = false;
    char* base = nullptr;
    size_t used = 0;
    uint64_t blocks = 0;
    uint64_t bytes = 0;
};
Heap g_heap;

bool InRegion(void* block)
{
    return g_heap.base && block >= g_heap.base && block < g_heap.base + kRegionBytes;
}
} // namespace

void* operator new(std::size_t size)
{
    ++g_heap.blocks;
    g_heap.bytes += size;
    if (g_heap.region)
    {
        const size_t rounded = (std::max<size_t>(size, 1) + 15) & ~size_t{15};
        if (g_heap.used + rounded <= kRegionBytes)
        {
            void* block = g_heap.base + g_heap.used;
            g_heap.used += rounded;
            return block;
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    if (!InRegion(block))
        std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

namespace
{
// The time of one work, from as many as make the largest file's keys.
template <typename Work> double PerLoad(size_t keys, Work work)
{
    const size_t repeats = std::max<size_t>(1, kBaseKeys * kScales[std::size(kScales) - 1] / keys);
    return bench::Timed([&] {
               for (size_t i = 0; i < repeats; ++i)
                   work();
           }) /
           static_cast<double>(repeats);
}

// The least the job needs: the file read whole, each key and its count into a hashed table.
size_t RawLoad(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    std::unordered_map<std::wstring, long long> counts;
    for (size_t at = bytes.find("\t<"); at != std::string::npos; at = bytes.find("\t<", at + 1))
    {
        const size_t nameEnd = bytes.find('>', at);
        if (nameEnd == std::string::npos)
            break;
        const std::wstring key(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                               bytes.begin() + static_cast<std::ptrdiff_t>(nameEnd));
        counts[key] = std::atoll(bytes.c_str() + nameEnd + 1);
    }
    return counts.size();
}

struct Row
{
    size_t keys = 0;
    size_t bytes = 0;
    std::wstring folder;
    double ours = std::numeric_limits<double>::max();
    double raw = std::numeric_limits<double>::max();
    double region = std::numeric_limits<double>::max();
    uint64_t heapBlocks = 0;
    uint64_t heapBytes = 0;
    std::vector<double> oursRuns;
    std::vector<double> rawRuns;
};

double LoadHistory(const Row& row)
{
    return PerLoad(row.keys, [&] {
        tracker::EventHistory history(row.folder);
        history.Load();
    });
}
} // namespace

int wmain()
{
    g_heap.base = static_cast<char*>(VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!g_heap.base)
    {
        std::fprintf(stderr, "the region of %zu bytes could not be reserved\n", kRegionBytes);
        return 1;
    }
    const TestSupport::SandboxFolder sandbox;
    std::vector<Row> rows;
    for (const size_t scale : kScales)
    {
        Row row;
        row.keys = kBaseKeys * scale;
        row.folder = sandbox.CreateFolder(std::to_wstring(row.keys));
        const std::string xml = TrackerTest::HistoryXml(row.keys);
        row.bytes = xml.size();
        sandbox.Create(std::to_wstring(row.keys) + L"\\statbeacon.xml", xml);
        rows.push_back(row);
    }
    for (Row& row : rows)
    {
        g_heap.blocks = 0;
        g_heap.bytes = 0;
        {
            tracker::EventHistory counted(row.folder);
            counted.Load();
        }
        row.heapBlocks = g_heap.blocks;
        row.heapBytes = g_heap.bytes;
        if (RawLoad(row.folder + L"statbeacon.xml") != row.keys)
        {
            std::fprintf(stderr, "the raw read of %zu keys found another number\n", row.keys);
            return 1;
        }
        tracker::EventHistory check(row.folder);
        check.Load();
        const std::string last = TrackerTest::HistoryKey(row.keys - 1);
        if (check.CountOf(std::wstring(last.begin(), last.end())) != static_cast<long long>(row.keys))
        {
            std::fprintf(stderr, "the history of %zu keys did not load its last key\n", row.keys);
            return 1;
        }
    }
    for (int round = 0; round < kRounds; ++round)
        for (Row& row : rows)
        {
            const std::wstring path = row.folder + L"statbeacon.xml";
            const auto raw = [&] { return PerLoad(row.keys, [&] { (void)RawLoad(path); }); };
            if (round % 2 == 0)
                row.rawRuns.push_back(raw());
            row.oursRuns.push_back(LoadHistory(row));
            if (round % 2 != 0)
                row.rawRuns.push_back(raw());
            // One load in the region at a time: its blocks are given back all at once.
            g_heap.region = true;
            row.region = std::min(row.region, PerLoad(row.keys, [&] {
                                      g_heap.used = 0;
                                      tracker::EventHistory history(row.folder);
                                      history.Load();
                                  }));
            g_heap.region = false;
        }
    std::printf("statbeacon-load: EventHistory::Load of statbeacon.xml against a raw read of the same file into a "
                "hashed table; time of one load, best of %d rounds\n",
                kRounds);
    for (Row& row : rows)
    {
        bench::Comparison comparison{"statbeacon-load " + std::to_string(row.keys) + " keys", row.oursRuns, row.rawRuns,
                                     0.0, bench::Pick::kBest};
        bench::Report(comparison);
        row.ours = bench::Picked(row.oursRuns, bench::Pick::kBest);
        row.raw = bench::Picked(row.rawRuns, bench::Pick::kBest);
    }
    const Row& base = rows.front();
    std::printf(
        "   keys      bytes   ours ms  growth    raw ms  growth  region ms  growth  heap blocks   heap bytes\n");
    for (const Row& row : rows)
        std::printf("%7zu %10zu %9.1f %7.1f %9.1f %7.1f %10.1f %7.1f %12llu %12llu\n", row.keys, row.bytes, row.ours,
                    row.ours / base.ours, row.raw, row.raw / base.raw, row.region, row.region / base.region,
                    static_cast<unsigned long long>(row.heapBlocks), static_cast<unsigned long long>(row.heapBytes));
    VirtualFree(g_heap.base, 0, MEM_RELEASE);
    return 0;
}
