/*
 * Answers questions about the machine through a set of functions kept in one object for the whole
 * process. RealJunkSystem builds the set from Windows calls, CurrentJunkSystem hands out the
 * installed one by reference, and ReplaceJunkSystem fills the gaps of a new set before swapping it
 * in.
 */
#include "modules/common/system/JunkSystem.h"

#include "framework/services/NamedSemaphores.h"

#include <windows.h>

#include <algorithm>
#include <ctime>

namespace
{
struct ClusterFigures
{
    uint64_t clusterBytes = 0;
    uint64_t freeClusters = 0;
    uint64_t totalClusters = 0;
};

ClusterFigures ClustersOf(const std::wstring& root)
{
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (root.empty() ||
        !GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return {};
    // Widened to 64 bits before multiplying, so RealFreeBytes can pass 4 GB: 8 sectors of 512
    // bytes make 4096, and 2,000,000 free clusters make 8,192,000,000 bytes.
    return {static_cast<uint64_t>(sectorsPerCluster) * bytesPerSector, freeClusters, totalClusters};
}

double RealFreePercent(const std::wstring& root)
{
    const ClusterFigures figures = ClustersOf(root);
    // A zero total marks a failed query and would also be the divisor below.
    if (figures.totalClusters == 0)
        return 100.0;
    return std::clamp(100.0 * static_cast<double>(figures.freeClusters) / static_cast<double>(figures.totalClusters),
                      0.0, 100.0);
}

uint64_t RealFreeBytes(const std::wstring& root)
{
    const ClusterFigures figures = ClustersOf(root);
    return figures.totalClusters == 0 ? 0 : figures.freeClusters * figures.clusterBytes;
}

JunkSystem& Current()
{
    static JunkSystem system = RealJunkSystem();
    return system;
}
} // namespace

std::vector<std::wstring> FixedDriveRoots()
{
    std::vector<std::wstring> roots;
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0)
        return roots;
    std::vector<wchar_t> buffer(needed + 1, L'\0');
    const DWORD length = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    // The second call returns the length without the final null, so a value that reaches the
    // buffer size means the list grew between the two calls.
    if (length == 0 || length >= buffer.size())
        return roots;
    // The buffer holds null-terminated strings closed by an empty one; "C:\" moves the pointer on
    // by 4.
    for (const wchar_t* root = buffer.data(); *root != L'\0'; root += wcslen(root) + 1)
    {
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            roots.push_back(std::wstring(1, root[0]) + L":\\");
    }
    return roots;
}

JunkSystem RealJunkSystem()
{
    return {FixedDriveRoots, RealFreePercent, RealFreeBytes, [] { return static_cast<int64_t>(_time64(nullptr)); },
            [] { return SemaphoreExists(AltivoSemaphore::kInstance); }};
}

const JunkSystem& CurrentJunkSystem()
{
    return Current();
}

JunkSystem ReplaceJunkSystem(JunkSystem system)
{
    // Gaps are filled before the swap, so users of the installed set can call each function
    // without testing it.
    const JunkSystem real = RealJunkSystem();
    if (!system.fixedDrives)
        system.fixedDrives = real.fixedDrives;
    if (!system.freePercent)
        system.freePercent = real.freePercent;
    if (!system.freeBytes)
        system.freeBytes = real.freeBytes;
    if (!system.now)
        system.now = real.now;
    if (!system.mainProgramRunning)
        system.mainProgramRunning = real.mainProgramRunning;
    JunkSystem previous = Current();
    Current() = std::move(system);
    return previous;
}
