// The folders of this machine the leftover guard protects: what Windows, the
// user and other programs depend on, what is ours, and what is still installed.
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/MachineFolders.h"

#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/ProductFolders.h"
#include "foundation/paths/ShellFolders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace appremover
{
namespace
{
// CSIDL values run below this; those without a folder on this machine give none.
constexpr int kCsidlEnd = 0x40;

// Known folders without a CSIDL: the user's own program folders, the
// profiles' and the public folder, and the 64-bit program folders that a
// 32-bit process is not given under their CSIDL.
const KNOWNFOLDERID* const kKnownFolders[] = {
    &FOLDERID_UserProgramFiles,
    &FOLDERID_UserProgramFilesCommon,
    &FOLDERID_UserProfiles,
    &FOLDERID_Public,
    &FOLDERID_Downloads,
    &FOLDERID_SavedGames,
    &FOLDERID_Links,
    &FOLDERID_LocalAppDataLow,
    &FOLDERID_ProgramFilesX64,
    &FOLDERID_ProgramFilesCommonX64,
};

std::wstring Below(const std::wstring& folder, const wchar_t* name)
{
    return folder.empty() ? std::wstring() : WithBackslash(folder) + name;
}

std::wstring Parent(std::wstring folder)
{
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    const size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring SystemFolderOf(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t path[MAX_PATH + 1] = {};
    const UINT length = query(path, MAX_PATH + 1);
    return length == 0 || length > MAX_PATH ? std::wstring() : std::wstring(path, length);
}

// The system's own vendor folders: they hold the data of many of its parts
// (the machine's keys, the user's protected keys and credentials) under names
// no program's key would tell.
std::vector<std::wstring> WindowsDataFolders()
{
    std::vector<std::wstring> folders;
    for (const int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA})
        folders.push_back(Below(ShellFolder(csidl), L"Microsoft"));
    return folders;
}

// The folders the programs' makers keep shared folders in: Common Files,
// where anything is shared, and the places of their vendor folders.
std::vector<std::wstring> SharedParents()
{
    std::vector<std::wstring> folders = {
        ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROGRAM_FILES_COMMONX86),
        KnownFolder(FOLDERID_ProgramFilesCommonX64), KnownFolder(FOLDERID_UserProgramFilesCommon)};
    folders.push_back(FolderOfVariable(L"%CommonProgramW6432%"));
    return folders;
}

std::vector<std::wstring> VendorParents()
{
    std::vector<std::wstring> folders = {ShellFolder(CSIDL_PROGRAM_FILES),      ShellFolder(CSIDL_PROGRAM_FILESX86),
                                         KnownFolder(FOLDERID_ProgramFilesX64), KnownFolder(FOLDERID_UserProgramFiles),
                                         ShellFolder(CSIDL_COMMON_APPDATA),     ShellFolder(CSIDL_APPDATA),
                                         ShellFolder(CSIDL_LOCAL_APPDATA)};
    folders.push_back(FolderOfVariable(L"%ProgramW6432%"));
    return folders;
}

std::vector<std::wstring> ShellAndSharedFolders()
{
    std::vector<std::wstring> folders;
    for (int csidl = 0; csidl < kCsidlEnd; ++csidl)
        folders.push_back(ShellFolder(csidl));
    for (const KNOWNFOLDERID* id : kKnownFolders)
        folders.push_back(KnownFolder(*id));
    for (const wchar_t* variable : {L"%ProgramW6432%", L"%CommonProgramW6432%", L"%PUBLIC%"})
        folders.push_back(FolderOfVariable(variable));
    // Where the known folders above are unknown to the system, by their usual place.
    folders.push_back(Below(ShellFolder(CSIDL_LOCAL_APPDATA), L"Programs"));
    folders.push_back(Parent(ShellFolder(CSIDL_PROFILE)));
    // The system's own vendor folder holds the data of many of its programs.
    folders.push_back(Below(ShellFolder(CSIDL_COMMON_APPDATA), L"Microsoft"));
    wchar_t temp[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, temp) != 0)
        folders.emplace_back(temp);
    return folders;
}

// The user content folder install.cfg names (relative: below the program
// folder); none when it names none, for then the temporary folder stands in,
// which is not ours alone.
std::wstring ConfiguredUserContentFolder()
{
    const std::wstring folder = ReadInstallCfgString(L"install", L"UserContentPath").GetString();
    if (folder.empty())
        return {};
    if (KvOSAL::KvPath::HasNoDriveText(KvString(folder.c_str())))
        return std::wstring(GetHostProgramFolder().GetString()) + folder;
    return folder;
}

std::vector<std::wstring> OwnFolders(software::CSoftwareProducts& products)
{
    std::vector<std::wstring> folders = {GetHostProgramFolder().GetString(), ConfiguredUserContentFolder(),
                                         products.GetStoreFolder()};
    for (const int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA})
        folders.push_back(Below(ShellFolder(csidl), kProductCompanyFolder));
    return folders;
}
} // namespace

LeftoverGuard LeftoverGuard::ForMachine(software::CSoftwareProducts& products, const MachineKeys& keys)
{
    GuardFolders folders;
    folders.shell = ShellAndSharedFolders();
    folders.system = {SystemFolderOf(GetWindowsDirectoryW), SystemFolderOf(GetSystemWindowsDirectoryW),
                      ShellFolder(CSIDL_SYSTEM), ShellFolder(CSIDL_SYSTEMX86)};
    folders.windowsData = WindowsDataFolders();
    folders.own = OwnFolders(products);
    folders.use = ReadMachineUse(products.GetUninstallKeyMap(), keys);
    for (const software::SoftwareProductRecord& record : products.CopyProducts())
    {
        // A removed program's key is emptied: its folders are the leftovers themselves.
        if (record.ProductKey.empty())
            continue;
        const uint32_t holder = folders.use.Holder(L"the program \"" + record.Name + L"\"");
        for (const std::wstring* folder : {&record.Path, &record.CContent, &record.UContent})
            folders.use.Add(*folder, holder, UseKind::Program);
        folders.use.AddMaker(record.Manufacturer, holder);
    }
    const paths::ProfileList profiles = paths::ReadProfileList(keys.profileList.root, keys.profileList.path);
    folders.profiles = profiles.Profiles();
    folders.profiles.push_back(KnownFolder(FOLDERID_Public));
    folders.profilesFolder =
        profiles.profilesFolder.empty() ? Parent(ShellFolder(CSIDL_PROFILE)) : profiles.profilesFolder;
    folders.userProfile = ShellFolder(CSIDL_PROFILE);
    folders.sharedParents = SharedParents();
    folders.vendorParents = VendorParents();
    folders.userAppData = ShellFolder(CSIDL_APPDATA);
    return LeftoverGuard(folders);
}
} // namespace appremover
