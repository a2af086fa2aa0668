// The junk scan of a large tree against a raw walk of the same tree with the
// same listing calls (FindFirstFileExW, basic information, large fetch), both
// timed in this run. The scan may spend only a little more than the walk:
// one listing per folder and no second call per file.
#include "bench/common/Comparison.h"
#include "bench/common/FolderBench.h"
#include "modules/junksweep/data/TrashFilesData.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace junksweep;

namespace
{
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;
constexpr double kGoal = 1.1;

void MakeTree(const std::wstring& root)
{
    CreateDirectoryW(root.c_str(), nullptr);
    for (int f = 0; f < kFolders; ++f)
    {
        const std::wstring folder = root + L"folder" + std::to_wstring(f) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < kFilesPerFolder; ++i)
        {
            const std::wstring file = folder + L"junk" + std::to_wstring(i) + L".tmp";
            HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE)
            {
                DWORD written = 0;
                WriteFile(h, "junk", 4, &written, nullptr);
                CloseHandle(h);
            }
        }
    }
}

// Only what MakeTree made, named file by file.
void RemoveTree(const std::wstring& root)
{
    for (int f = 0; f < kFolders; ++f)
    {
        const std::wstring folder = root + L"folder" + std::to_wstring(f) + L"\\";
        for (int i = 0; i < kFilesPerFolder; ++i)
            DeleteFileW((folder + L"junk" + std::to_wstring(i) + L".tmp").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    RemoveDirectoryW(root.c_str());
}
} // namespace

int wmain()
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"junk-scan-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring dataFile = program;
    dataFile.resize(dataFile.find_last_of(L'\\') + 1);
    dataFile += L"fixtures\\junksweep\\bench.dat";

    MakeTree(root);
    SetEnvironmentVariableW(L"JUNK_BENCH_TREE", root.c_str());
    bench::Comparison comparison{"junk-scan", {}, {}, kGoal, bench::Pick::kBest};
    size_t rawFiles = 0;
    size_t scanFiles = 0;
    CTrashFilesData data;
    data.SetDataFilePath(dataFile);
    data.GetCategories(); // the load: read and decipher once, as a module object does
    for (int round = 0; round < kRounds; ++round)
    {
        comparison.raw.push_back(bench::Timed([&] { rawFiles = bench::RawFolderWalk(root); }));
        comparison.ours.push_back(bench::Timed([&] {
            const auto& categories = data.Rescan();
            scanFiles = categories.empty() ? 0 : categories[0].items.size();
        }));
    }
    RemoveTree(root);
    std::printf("junk-scan: the scan found %zu files, the raw FindFirstFileExW walk %zu in %d folders\n", scanFiles,
                rawFiles, kFolders);
    bench::Report(comparison);
    return scanFiles == rawFiles ? 0 : 1;
}
