#include "modules/appremover/engine/UninstallerSystem.h"

#include "foundation/system/Elevation.h"

#include <windows.h>

namespace appremover
{
namespace
{
// GetLogicalDriveStringsW is told a length of 256 into a buffer of twice that.
constexpr DWORD kDriveBufferChars = 512;
constexpr DWORD kDriveBufferPassed = 256;

std::vector<std::wstring> RealFixedDrives()
{
    wchar_t buffer[kDriveBufferChars] = {};
    const DWORD length = GetLogicalDriveStringsW(kDriveBufferPassed, buffer);
    std::vector<std::wstring> roots;
    if (length == 0 || length > kDriveBufferPassed)
        return roots;
    for (const wchar_t* root = buffer; *root != L'\0'; root += wcslen(root) + 1)
        if (GetDriveTypeW(root) == DRIVE_FIXED)
            roots.emplace_back(root);
    return roots;
}

bool RealFreeBytes(const std::wstring& root, uint64_t& bytes)
{
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return false;
    bytes = static_cast<uint64_t>(freeClusters) * sectorsPerCluster * bytesPerSector;
    return true;
}
} // namespace

UninstallerSystem CompletedSystem(UninstallerSystem system)
{
    if (!system.fixedDrives)
        system.fixedDrives = RealFixedDrives;
    if (!system.freeBytes)
        system.freeBytes = RealFreeBytes;
    if (!system.elevated)
        system.elevated = [] { return IsRunningAsAdmin(); };
    return system;
}
} // namespace appremover
