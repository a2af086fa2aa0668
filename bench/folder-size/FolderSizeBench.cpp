// A program's size from its folder (GetProductSize over trees of 50,000 files)
// against a raw FindFirstFileExW walk summing the same sizes, both timed in
// this run. The size comes from the listing alone: no file is opened, so the
// two may differ only by a little bookkeeping.
#include "bench/common/Comparison.h"
#include "bench/common/FolderBench.h"
#include "modules/common/software/SoftwareProducts.h"

#include "tests/support/SandboxFolder.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace software;

namespace
{
// Ten programs of 50 folders with 100 files each make the 50,000 files.
constexpr int kPrograms = 10;
constexpr int kFoldersPerProgram = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kRounds = 5;
constexpr double kGoal = 1.2;

// Creates one program's tree; root must end with a backslash. CreateDirectoryW makes one level at
// a time, so root comes before its parts and each part before its files.
void MakeProgram(const std::wstring& root)
{
    CreateDirectoryW(root.c_str(), nullptr);
    for (int f = 0; f < kFoldersPerProgram; ++f)
    {
        const std::wstring folder = root + L"part" + std::to_wstring(f) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        for (int i = 0; i < kFilesPerFolder; ++i)
        {
            HANDLE h = CreateFileW((folder + L"file" + std::to_wstring(i) + L".dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                   CREATE_ALWAYS, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE)
                continue;
            DWORD written = 0;
            // Files take 1 to 4 bytes in turn, which gives 250 bytes a folder, 12,500 a program
            // and 125,000 in all.
            WriteFile(h, "size", 1 + i % 4, &written, nullptr);
            CloseHandle(h);
        }
    }
}
} // namespace

int wmain()
{
    TestSupport::SandboxFolder sandbox;
    std::vector<std::wstring> programs;
    for (int p = 0; p < kPrograms; ++p)
    {
        // The closing backslash is required by MakeProgram and by RawFolderWalk, which both append
        // names directly.
        programs.push_back(sandbox.Path(L"Program " + std::to_wstring(p) + L"\\"));
        MakeProgram(programs.back());
    }
    // The store lies beside the program folders, so whatever is written there does not count
    // towards a program's size.
    CSoftwareProducts products(sandbox.CreateFolder(L"store").c_str());
    bench::Comparison comparison{"folder-size", {}, {}, kGoal, bench::Pick::kBest};
    uint64_t ours = 0;
    uint64_t raw = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        comparison.raw.push_back(bench::Timed([&] {
            // The walk adds to raw, so one total grows over all programs and has to start from 0
            // each round.
            raw = 0;
            for (const std::wstring& program : programs)
                bench::RawFolderWalk(program, &raw);
        }));
        comparison.ours.push_back(bench::Timed([&] {
            ours = 0;
            for (const std::wstring& program : programs)
            {
                // A new record with just its path set, so that nothing in it carries over from the
                // round before.
                SoftwareProductRecord record;
                record.Path = program;
                ours += static_cast<uint64_t>(products.GetProductSize(record));
            }
        }));
    }
    std::printf("folder-size: %d programs of %d files, GetProductSize %llu bytes, the raw walk %llu\n", kPrograms,
                kFoldersPerProgram * kFilesPerFolder, static_cast<unsigned long long>(ours),
                static_cast<unsigned long long>(raw));
    bench::Report(comparison);
    // The run fails when the two sums differ, however good the ratio is.
    return ours == raw ? 0 : 1;
}
