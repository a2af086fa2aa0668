// The folders of this machine the leftover guard protects: what Windows, the
// user and other programs depend on, what is ours, and what is still installed.
#include "modules/appremover/engine/LeftoverFolders.h"

#include "modules/common/software/SoftwareProducts.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/KvPath.h"
#include "foundation/paths/ProductFolders.h"
#include "foundation/paths/ShellFolders.h"
#include "foundation/system/Environment.h"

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

std::wstring KnownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr)
        folder = path;
    CoTaskMemFree(path);
    return folder;
}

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

std::vector<std::wstring> ShellAndSharedFolders()
{
    std::vector<std::wstring> folders;
    for (int csidl = 0; csidl < kCsidlEnd; ++csidl)
        folders.push_back(ShellFolder(csidl));
    for (const KNOWNFOLDERID* id : kKnownFolders)
        folders.push_back(KnownFolder(*id));
    for (const wchar_t* variable : {L"%ProgramW6432%", L"%CommonProgramW6432%", L"%PUBLIC%"})
    {
        const std::wstring expanded = ExpandEnvironment(variable);
        if (expanded.find(L'%') == std::wstring::npos)
            folders.push_back(expanded);
    }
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

LeftoverGuard LeftoverGuard::ForMachine(software::CSoftwareProducts& products, const ServicesKey& services)
{
    GuardFolders folders;
    folders.shell = ShellAndSharedFolders();
    folders.system = {SystemFolderOf(GetWindowsDirectoryW), SystemFolderOf(GetSystemWindowsDirectoryW),
                      ShellFolder(CSIDL_SYSTEM), ShellFolder(CSIDL_SYSTEMX86)};
    folders.own = OwnFolders(products);
    for (const software::SoftwareProductRecord& record : products.CopyProducts())
    {
        // A removed program's key is emptied: its folders are the leftovers themselves.
        if (record.ProductKey.empty())
            continue;
        folders.programs.push_back(record.Path);
        folders.programs.push_back(record.CContent);
        folders.programs.push_back(record.UContent);
    }
    // Hidden programs, services and drivers are in no list of the database.
    for (std::wstring& folder : InstalledProgramFolders(products.GetUninstallKeyMap(), services))
        folders.programs.push_back(std::move(folder));
    folders.userAppData = ShellFolder(CSIDL_APPDATA);
    return LeftoverGuard(folders);
}
} // namespace appremover
