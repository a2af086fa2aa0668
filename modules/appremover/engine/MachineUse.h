#pragma once
// What the machine still uses, as Windows and the installers record it: one
// reading of every place that names a path a program, a service or Windows
// itself depends on, and who made what stays installed. The leftover guard
// builds its index from it once per leftover search.
//
//   const MachineUse use = ReadMachineUse(products.GetUninstallKeyMap());
//   for (const UsedPath& used : use.paths) ... use.holders[used.holder] ...
//
// The sources, each read in both registry views where Windows keeps two:
//   - every value of every Uninstall key (the machine's, the current and
//     every loaded user's), whatever its name and type, with the paths inside
//     command lines and their arguments;
//   - services' and drivers' ImagePath and ServiceDll, COM servers
//     (InprocServer32, LocalServer32: shell extensions are COM servers too),
//     App Paths, Run and RunOnce keys, and scheduled tasks' actions;
//   - Windows Installer: every component's key path, its folder list
//     (Installer\Folders) and, for a product whose components' key paths do
//     not name a folder (a registry value), the folders of its cached package;
//   - the files SharedDLLs counts;
//   - the folders a clean Windows has in Program Files and Common Files.
// A key, value, package or task that cannot be read adds nothing; the texts
// are as their sources spell them.
#include "modules/common/paths/ProfileList.h"
#include "modules/common/software/UninstallKeys.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kServicesKeyPath[] = L"SYSTEM\\CurrentControlSet\\Services";
constexpr wchar_t kInstallerUserDataPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
constexpr wchar_t kInstallerFoldersPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
constexpr wchar_t kSharedDllsPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A key the facts are read below (tests: a sandbox key).
struct RegistryPlace
{
    HKEY root = HKEY_LOCAL_MACHINE;
    std::wstring path;
};

// Where the facts of what is in use are read: the machine's keys (tests: sandbox keys).
struct MachineKeys
{
    // The machine's software key: COM servers, App Paths and Run keys below it.
    RegistryPlace software{HKEY_LOCAL_MACHINE, L"SOFTWARE"};
    // One sub-key per loaded user's hive: their Uninstall, Run and App Paths keys and COM servers.
    RegistryPlace users{HKEY_USERS, L""};
    RegistryPlace services{HKEY_LOCAL_MACHINE, kServicesKeyPath};
    RegistryPlace installerUserData{HKEY_LOCAL_MACHINE, kInstallerUserDataPath};
    RegistryPlace installerFolders{HKEY_LOCAL_MACHINE, kInstallerFoldersPath};
    RegistryPlace sharedDlls{HKEY_LOCAL_MACHINE, kSharedDllsPath};
    RegistryPlace profileList{HKEY_LOCAL_MACHINE, paths::kProfileListKey};
    // The scheduled tasks' definitions; empty: the system's.
    std::wstring tasksFolder;
};

enum class UseKind : uint8_t
{
    Program, // a program, service or Windows runs from it or the program's key names it
    Counted, // Windows Installer or SharedDLLs keeps it for an installed product
    Windows, // Windows' own folder: everything below it is Windows' too
};

struct UsedPath
{
    std::wstring path;
    uint32_t holder = 0; // index into MachineUse::holders
    UseKind kind = UseKind::Program;
};

struct MakerOfProgram
{
    std::wstring maker;
    uint32_t holder = 0;
};

struct MachineUse
{
    // Who keeps each path, as the trace names it ("the program "X" (Uninstall key Y)").
    std::vector<std::wstring> holders;
    std::vector<UsedPath> paths;
    std::vector<MakerOfProgram> makers;

    [[nodiscard]] uint32_t Holder(std::wstring text);
    void Add(std::wstring path, uint32_t holder, UseKind kind);
    // Every path the text names (PathsInText).
    void AddPathsIn(const std::wstring& text, uint32_t holder, UseKind kind);
    void AddMaker(std::wstring maker, uint32_t holder);
};

// Everything below, for every program still installed; the database's own
// records are added by the guard.
[[nodiscard]] MachineUse ReadMachineUse(const software::UninstallKeyMap& uninstallKeys, const MachineKeys& keys = {});

// The sources one by one, each adding to use.
void ReadUninstallKeys(MachineUse& use, const software::UninstallKeyMap& uninstallKeys, const RegistryPlace& users);
void ReadServices(MachineUse& use, const RegistryPlace& services);
void ReadRunners(MachineUse& use, const RegistryPlace& software, const RegistryPlace& users);
void ReadScheduledTasks(MachineUse& use, const std::wstring& tasksFolder);
void ReadInstallerComponents(MachineUse& use, const RegistryPlace& userData, const RegistryPlace& folders);
void ReadSharedDlls(MachineUse& use, const RegistryPlace& sharedDlls);
void AddWindowsFolders(MachineUse& use);
} // namespace appremover
