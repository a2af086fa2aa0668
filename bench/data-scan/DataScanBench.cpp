// The data manager's scan of a partition (a tree of 100,000 files) against a
// raw FindFirstFileExW walk summing the same sizes, both timed in this run.
// Sizes come from the listing alone: no file is opened a second time.
#include "bench/common/Comparison.h"
#include "bench/common/FolderBench.h"
#include "modules/dataminder/engine/FileManager.h"

#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <cstdio>
#include <numeric>
#include <string>

using namespace dataminder;

namespace
{
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 500;
constexpr int kRounds = 5;
constexpr double kGoal = 1.3;
constexpr DWORD kPollMilliseconds = 1;
const wchar_t* const kExtensions[] = {L".mkv", L".jpg", L".mp3", L".dat"};

// Creates one folder and fills it; folder must end with a backslash, since the file names are
// appended directly. A file that cannot be created is skipped, which leaves both sides the same
// smaller tree.
void MakeFolder(const std::wstring& folder)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < kFilesPerFolder; ++i)
    {
        HANDLE h = CreateFileW((folder + L"file" + std::to_wstring(i) + kExtensions[i % 4]).c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD written = 0;
        // Writes the first 1 to 4 bytes of the text: file 0 gets 1, file 3 gets 4. A folder holds
        // 1,250 bytes, the whole tree 250,000.
        WriteFile(h, "size", 1 + i % 4, &written, nullptr);
        CloseHandle(h);
    }
}

// Runs one complete scan with a new manager, so that no round starts from the results of another,
// and adds up the group totals. The seams offer the sandbox as the only partition, with no folder
// excluded.
uint64_t Scan(const std::wstring& root)
{
    ScannerSeams seams;
    seams.partitions = [root] { return std::vector<PartitionSpace>{{root, 1ull << 40, 1ull << 39}}; };
    seams.excludedFolders = [] { return std::vector<std::wstring>(); };
    CFileManager scanner(seams);
    scanner.StartScan(0);
    // The wait belongs to the timed call, so our time can include part of a sleep after the scan
    // has ended.
    while (!scanner.IsScanned(0))
        Sleep(kPollMilliseconds);
    const auto& groups = scanner.GetPartition(0)->groupBytes;
    return std::accumulate(groups.begin(), groups.end(), uint64_t{0});
}
} // namespace

int wmain()
{
    TestSupport::SandboxFolder sandbox(L"C:\\");
    for (int f = 0; f < kFolders; ++f)
        MakeFolder(sandbox.Path(L"part" + std::to_wstring(f) + L"\\"));
    bench::Comparison comparison{"data-scan", {}, {}, kGoal, bench::Pick::kBest};
    uint64_t ours = 0;
    uint64_t raw = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        comparison.raw.push_back(bench::Timed([&] {
            // RawFolderWalk adds to the total it is given, so each round starts again from 0.
            raw = 0;
            bench::RawFolderWalk(sandbox.Path(), &raw);
        }));
        comparison.ours.push_back(bench::Timed([&] { ours = Scan(sandbox.Path()); }));
    }
    std::printf("data-scan: %d files, the scanner %llu bytes, the raw walk %llu\n", kFolders * kFilesPerFolder,
                static_cast<unsigned long long>(ours), static_cast<unsigned long long>(raw));
    bench::Report(comparison);
    // Different sums mean the two sides did not do the same work, and that fails the program.
    return ours == raw ? 0 : 1;
}
