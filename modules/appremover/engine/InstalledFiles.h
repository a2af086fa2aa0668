#pragma once
// The files Windows itself counts as in use, whatever the Uninstall keys say:
// the key path of every component Windows Installer keeps for an installed
// product (a package's key may name no folder at all) and every file that
// SharedDLLs counts. A folder holding one of them is not a leftover.
//
//   const std::vector<std::wstring> files = InstallerComponentFiles({HKEY_LOCAL_MACHINE, kInstallerUserDataPath});
//
// Read once per leftover search: a machine may keep tens of thousands of
// components. The texts are as the registry spells them.
#include "modules/appremover/engine/InstalledFolders.h"

#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kInstallerUserDataPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
constexpr wchar_t kSharedDllsPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The file or folder a component's key path names: a folder ends in a
// backslash, and a file whose use SharedDLLs counts has "?" after its drive
// letter. Empty for a key path that is a registry key ("02:\SOFTWARE\...")
// or no path at all.
[[nodiscard]] std::wstring ComponentKeyPathFile(const std::wstring& keyPath);

// The key path of every installed component of every account below userData
// (<account>\Components\<component>, one value per product that uses it, a
// permanent component's included), read in the 64-bit view where the
// Installer keeps them; when that key cannot be opened, the same through the
// Installer's own calls.
[[nodiscard]] std::vector<std::wstring> InstallerComponentFiles(const RegistryPlace& userData);

// Every file SharedDLLs counts with a use above 0, in both views.
[[nodiscard]] std::vector<std::wstring> CountedSharedFiles(const RegistryPlace& sharedDlls);
} // namespace appremover
