#pragma once
// Where the programs still installed live, as the registry tells it: the
// folders every Uninstall key names (both views of the machine and the user
// hive, hidden ones included: system components, updates, keys without a
// display name) and the folder of every service's and driver's image. The
// scan's list leaves the hidden ones out, so a leftover check that knew only
// that list could offer the folder of a hidden program that is still there.
//
//   const std::vector<std::wstring> folders = InstalledProgramFolders(keys, {HKEY_LOCAL_MACHINE, kServicesKeyPath});
//
// The texts are as the registry spells them; the leftover guard makes them canonical.
#include "modules/common/software/UninstallKeys.h"

#include <windows.h>

#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kServicesKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services";

// Where the services and drivers are registered (tests: a sandbox key).
struct ServicesKey
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path = kServicesKeyPath;
};

// The file a service's ImagePath or ServiceDll names, read as the service
// control manager reads it: a quoted or plain command line, the "\??\" and
// "\SystemRoot\" forms, and a path relative to the Windows folder. Empty when
// it names none.
[[nodiscard]] std::wstring ServiceImageFile(const std::wstring& imagePath, const std::wstring& windowsFolder);

// The file a DisplayIcon value names ("path,index", quoted or not).
[[nodiscard]] std::wstring IconFile(const std::wstring& displayIcon);

// The folders of every Uninstall key the map opens (InstallLocation, the
// folders of DisplayIcon, UninstallString and QuietUninstallString) and of
// every service's ImagePath and ServiceDll below services. A key or value that
// cannot be read adds nothing.
[[nodiscard]] std::vector<std::wstring> InstalledProgramFolders(const software::UninstallKeyMap& keys,
                                                                const ServicesKey& services);
} // namespace appremover
