#pragma once
// The few facts of the machine the cleaner modules and their vidararid tasks
// ask for, each behind a small function that tests replace: which drives are
// fixed, how full a drive is, what time it is, whether the main program runs.
// The real ones are installed at start; Replace hands back the previous set so
// a test restores it.
//
//   const JunkSystem& system = CurrentJunkSystem();
//   for (const std::wstring& root : system.fixedDrives()) system.freePercent(root);
//   const JunkSystem previous = ReplaceJunkSystem(fixture);   // a test; restore with previous
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct JunkSystem
{
    // Root folders ("C:\") of the fixed drives, in the order Windows lists them.
    std::function<std::vector<std::wstring>()> fixedDrives;
    // Free space of a drive root in percent, 0 to 100; 100 when unknown.
    std::function<double(const std::wstring& root)> freePercent;
    // Free bytes of a drive root; 0 when unknown.
    std::function<uint64_t(const std::wstring& root)> freeBytes;
    // Seconds since 1970-01-01 UTC.
    std::function<int64_t()> now;
    // The main program's single-instance semaphore exists.
    std::function<bool()> mainProgramRunning;
};

// The real machine.
JunkSystem RealJunkSystem();
const JunkSystem& CurrentJunkSystem();
// Installs a set (missing functions keep the real ones); the previous set.
JunkSystem ReplaceJunkSystem(JunkSystem system);

// The fixed drives as the system lists them now ("C:\"), whatever set is installed.
[[nodiscard]] std::vector<std::wstring> FixedDriveRoots();
