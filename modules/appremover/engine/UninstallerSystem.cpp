/*
 * Fills the empty functions with real ones that query the machine at each call, so a later
 * measurement sees current values, and leaves functions already supplied untouched.
 */
#include "modules/appremover/engine/UninstallerSystem.h"

#include "modules/common/system/JunkSystem.h"

#include "foundation/system/Elevation.h"

namespace appremover
{
UninstallerSystem CompletedSystem(UninstallerSystem system)
{
    if (!system.fixedDrives)
        system.fixedDrives = [] { return CurrentJunkSystem().fixedDrives(); };
    if (!system.freeBytes)
        system.freeBytes = [](const std::wstring& root) { return CurrentJunkSystem().freeBytes(root); };
    if (!system.elevated)
        system.elevated = [] { return IsRunningAsAdmin(); };
    return system;
}
} // namespace appremover
