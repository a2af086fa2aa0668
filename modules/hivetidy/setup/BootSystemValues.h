#pragma once
// What the configuration file records of the machine besides its hives: the
// mounted volumes and the control set Windows started from.
#include "modules/hivetidy/setup/BootConfigFile.h"

#include <windows.h>

#include <string>
#include <vector>

namespace hivetidy
{

// Each "\DosDevices\<drive>" value of the MountedDevices key (64-bit view)
// whose drive link resolves, with the device it names, in value order.
[[nodiscard]] std::vector<BootConfigVolume> ReadMountedVolumes(HKEY root, const std::wstring& mountedDevicesKey);

// The DWORD Current of the Select key; false when it is missing or no DWORD.
[[nodiscard]] bool ReadCurrentControlSet(HKEY root, const std::wstring& selectKey, DWORD& controlSet);

} // namespace hivetidy
