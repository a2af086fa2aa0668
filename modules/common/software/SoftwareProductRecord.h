#pragma once
// The records of the installed-software database: one installed program, one
// program with a newer version, one program whose updates the user ignores.
#include <windows.h>

#include <cstdint>
#include <string>

namespace software
{
// Uninstall categories of a program, from the uninstall information service.
constexpr int kUninstallCategorySystem = 0;
constexpr int kUninstallCategoryImportant = 1;
constexpr int kUninstallCategoryOrdinary = 2;
constexpr int kUninstallCategoryBad = 3;
constexpr int kUninstallCategoryToday = 4;
constexpr int kUninstallCategorySeveralAntivirus = 5;

struct SoftwareProductRecord
{
    bool UnInNew = true; // new since the last uninstall-list build
    bool Changed = false;
    int ID = -1;
    int VID = -1;
    int LID = -1;
    std::wstring ProductKey; // 32 lower-case hex digits; the name of its store element
    std::wstring Name;
    std::wstring DisplayName;
    std::wstring Language;
    int Bit = 32;
    std::wstring RegKeyPath;
    std::wstring RegKey;
    HKEY RegRoot = HKEY_LOCAL_MACHINE;
    REGSAM RegView = 0;
    std::wstring VInstalled;
    std::wstring VLatest;
    bool UpdateAvailable = false;
    std::wstring URL;
    std::wstring Hash;
    std::wstring IconPath; // a PNG in the store folder, or "NON"
    std::wstring Path;
    std::wstring ExePath;
    int ExeValue = 0;
    std::wstring CContent;
    std::wstring UContent;
    std::wstring UninstallerPath;
    std::wstring UninstCmd;
    std::wstring QUninst;
    int UninstInfo = kUninstallCategoryOrdinary;
    bool AntiVir = false;
    double UninstRatio = 0.0; // percent; -1 when the service gave none
    bool Game = false;
    int64_t Size = -1; // bytes; -1 until measured
    std::wstring Manufacturer;
    std::wstring KVLanguage;
    std::wstring KVRegKey;
    std::wstring KVProduct; // "-1" keeps the program out of update requests
    std::wstring URLHelp;
    std::wstring URLInfo;
    std::wstring URLUpdate;
    int64_t InstallDate = 0; // seconds since 1970, local time; 0 when not determined
    // What was read of ExePath and when (MainFileFacts.h); empty: read it at the next scan.
    std::wstring ExeFacts;
};

struct SoftwareUpdateEntry
{
    std::wstring ProductKey;
    int Id = -1;
    int LatestVersionId = -1;
    std::wstring DisplayName;
    std::wstring IconPath;
    std::wstring LatestVersion;
    std::wstring InstalledVersion;
    std::wstring Manufacturer;
    std::wstring DownloadUrl;
    std::wstring Hash;
    bool Installed = false;
};

struct IgnoredSoftwareEntry
{
    std::wstring ProductKey;
    std::wstring DisplayName;
    std::wstring IconPath;
    std::wstring Manufacturer;
    std::wstring InstalledVersion;
};
} // namespace software

namespace software
{
// One program of the games list.
struct GameEntry
{
    std::wstring ProductKey;
    int Id = -1;
    std::wstring DisplayName;
    std::wstring Manufacturer;
    std::wstring IconPath; // empty when the program has none
    std::wstring ExePath;
    int64_t InstallDate = -1;
    std::wstring Path;
    bool Game = false;
    int64_t SteamAppId = -1;
    std::wstring UninstallCommand;
    int64_t Size = 0;
};
} // namespace software

namespace software
{
// One program of the uninstall list: a copy, holding nothing of the record.
struct UninstallEntry
{
    std::wstring ProductKey; // emptied once the program counts as removed
    int Id = -1;
    std::wstring DisplayName;
    std::wstring UninstallerPath;
    std::wstring UninstallCommand;
    std::wstring QuietUninstallCommand; // empty for a maker whose uninstaller must not run quietly
    int64_t Size = -1;
    std::wstring Manufacturer;
    std::wstring IconPath; // empty when the program has none
    int64_t InstallDate = 0;
    std::wstring InstallFolder;
    std::wstring CommonDataFolder;
    std::wstring UserDataFolder;
    bool CanUninstallQuietly = false;
    int Category = kUninstallCategoryOrdinary;
    bool AntiVirus = false;
    double UninstallRatio = 0.0;
    bool IsNew = false;
};
} // namespace software
