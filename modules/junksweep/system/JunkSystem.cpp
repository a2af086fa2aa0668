/*
 * Answers what the machine looks like: its fixed drives, a drive's free space, the time and
 * whether the main program runs. The answers come from functions held in one process-wide object
 * that starts with the real Windows ones. CurrentJunkSystem gives access to it, and
 * ReplaceJunkSystem puts other functions in and returns the set they displaced.
 */
#include "modules/junksweep/system/JunkSystem.h"

#include <windows.h>

#include <algorithm>
#include <ctime>

namespace junksweep
{
namespace
{
constexpr DWORD kDriveStringsLength = 256;
constexpr wchar_t kMainProgramSemaphore[] = L"{5D6FD915-70AF-41BD-946A-26B3D0741E8E}";

std::vector<std::wstring> RealFixedDrives()
{
    std::vector<std::wstring> drives;
    wchar_t buffer[kDriveStringsLength + 1] = {};
    const DWORD length = GetLogicalDriveStringsW(kDriveStringsLength, buffer);
    // Zero means failure; more than the size passed means the buffer was too small and holds no
    // list.
    if (length == 0 || length > kDriveStringsLength)
        return drives;
    for (const wchar_t* drive = buffer; *drive; drive += wcslen(drive) + 1)
    {
        if (GetDriveTypeW(drive) == DRIVE_FIXED)
            drives.push_back(std::wstring(1, drive[0]) + L":\\");
    }
    return drives;
}

// An empty root or a drive that cannot be measured counts as 100 percent free. The 100.0 makes the
// division a floating one: 25 free of 200 clusters gives 12.5.
double RealFreePercent(const std::wstring& root)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (root.empty() ||
        !GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters) ||
        totalClusters == 0)
        return 100.0;
    return std::clamp(100.0 * freeClusters / totalClusters, 0.0, 100.0);
}

bool RealMainProgramRunning()
{
    // Only the existence of the semaphore matters, so it is opened and closed without waiting on
    // it.
    HANDLE semaphore = OpenSemaphoreW(SYNCHRONIZE, FALSE, kMainProgramSemaphore);
    if (!semaphore)
        return false;
    CloseHandle(semaphore);
    return true;
}

JunkSystem& Current()
{
    static JunkSystem system = RealJunkSystem();
    return system;
}
} // namespace

JunkSystem RealJunkSystem()
{
    return {RealFixedDrives, RealFreePercent, [] { return static_cast<int64_t>(_time64(nullptr)); },
            RealMainProgramRunning};
}

const JunkSystem& CurrentJunkSystem()
{
    return Current();
}

JunkSystem ReplaceJunkSystem(JunkSystem system)
{
    // A function left empty falls back to the real one, not to the one in use before the call.
    const JunkSystem real = RealJunkSystem();
    if (!system.fixedDrives)
        system.fixedDrives = real.fixedDrives;
    if (!system.freePercent)
        system.freePercent = real.freePercent;
    if (!system.now)
        system.now = real.now;
    if (!system.mainProgramRunning)
        system.mainProgramRunning = real.mainProgramRunning;
    JunkSystem previous = Current();
    Current() = std::move(system);
    return previous;
}
} // namespace junksweep
