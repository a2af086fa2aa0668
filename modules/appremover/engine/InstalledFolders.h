#pragma once
// Where the programs still installed live, as the registry tells it: the
// folders every Uninstall key names (both views of the machine and the user
// hive, hidden ones included: system components, updates, keys without a
// display name) and the folder of every service's and driver's image; and
// who made them. The scan's list leaves the hidden ones out, so a leftover
// check that knew only that list could offer the folder of a hidden program
// that is still there.
//
//   const InstalledPrograms installed = ReadInstalledPrograms(keys, {HKEY_LOCAL_MACHINE, kServicesKeyPath});
//
// The texts are as the registry spells them; the leftover guard makes them canonical.
#include "modules/common/software/UninstallKeys.h"

#include <windows.h>

#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kServicesKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services";

// A key the facts of what is installed are read below (tests: a sandbox key).
struct RegistryPlace
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
};

// The file a service's ImagePath or ServiceDll names, read as the service
// control manager reads it: a quoted or plain command line, the "\??\" and
// "\SystemRoot\" forms, and a path relative to the Windows folder. Empty when
// it names none.
[[nodiscard]] std::wstring ServiceImageFile(const std::wstring& imagePath, const std::wstring& windowsFolder);

// The names of the sub-keys of an open key.
[[nodiscard]] std::vector<std::wstring> SubKeyNames(HKEY key);

// The file a DisplayIcon value names ("path,index", quoted or not).
[[nodiscard]] std::wstring IconFile(const std::wstring& displayIcon);

struct InstalledPrograms
{
    std::vector<std::wstring> folders;
    std::vector<std::wstring> makers; // every Publisher named
};

// The folders of every Uninstall key the map opens (InstallLocation, the
// folders of DisplayIcon, UninstallString and QuietUninstallString) and of
// every service's ImagePath and ServiceDll below services; the makers of the
// programs those keys name. A key or value that cannot be read adds nothing.
[[nodiscard]] InstalledPrograms ReadInstalledPrograms(const software::UninstallKeyMap& keys,
                                                      const RegistryPlace& services);
} // namespace appremover
