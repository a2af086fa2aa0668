#pragma once
// Where an installed Windows Installer product keeps its components, as its
// cached package lays them out: the Directory, Component and File tables,
// read with msi.dll, and the folders they give on this machine. Wanted where
// the Installer's registrations do not say: a component whose key path is a
// registry value records no folder at all.
//
//   const std::optional<PackageTables> tables = ReadPackageTables(localPackage);
//   const DirectoryFolders folders = ResolveDirectories(*tables, registered, InstallerStandardFolders());
//   folders.at(component.directory) ... "C:\Program Files\Vendor\"
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace appremover
{
struct PackageDirectory
{
    std::wstring id;
    std::wstring parent;     // empty (or the id itself) for a root
    std::wstring defaultDir; // "[short|]long[:source]", "." for the parent itself
};

enum class KeyPathKind
{
    File,     // keyFile names it
    Folder,   // the component's folder itself
    Registry, // a registry value: no folder recorded
};

struct PackageComponent
{
    std::wstring componentId; // the component's code, in braces, upper case
    std::wstring directory;
    KeyPathKind keyPath = KeyPathKind::Folder;
    std::wstring keyFile; // the File table's FileName of the key file ("[short|]long")
};

struct PackageTables
{
    std::vector<PackageDirectory> directories;
    std::vector<PackageComponent> components;
};

// The tables of the package file, opened read-only; none when msi.dll or the
// package cannot be read.
[[nodiscard]] std::optional<PackageTables> ReadPackageTables(const std::wstring& package);

// Directory id -> folder (ending in a backslash), upper-case keys as the ids are written.
using DirectoryFolders = std::map<std::wstring, std::wstring>;

// The Installer's folder properties (ProgramFilesFolder, CommonAppDataFolder,
// ...) as it sets them on this machine.
[[nodiscard]] DirectoryFolders InstallerStandardFolders();

// The folder of every directory that can be placed: first where the
// Installer's registrations put components (component code -> the key path
// registered: a file, or a folder ending in a backslash), and the folders
// above those whose names agree; then the standard folders; then each
// directory below a placed one by its name. A directory below a root that
// nothing places (TARGETDIR's own, chosen at install) is left out.
[[nodiscard]] DirectoryFolders ResolveDirectories(const PackageTables& tables,
                                                  const std::map<std::wstring, std::wstring>& registered,
                                                  const DirectoryFolders& standard);

// "{6C1D7E0A-3B52-...}" from the Installer's packed form "A0E7D1C6..." and back;
// empty for a text that is neither.
[[nodiscard]] std::wstring UnpackedGuid(const std::wstring& packed);
[[nodiscard]] std::wstring PackedGuid(const std::wstring& guid);
} // namespace appremover
