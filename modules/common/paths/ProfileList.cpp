#include "modules/common/paths/ProfileList.h"

#include "foundation/system/Environment.h"
#include "platform/Handles.h"

namespace paths
{
namespace
{
// Account keys are security identifiers, far shorter than this.
constexpr DWORD kMaxKeyName = 256;

// A folder value of the key, its variables expanded; empty when there is none.
std::wstring FolderValue(HKEY key, const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return ExpandEnvironment(value);
}
} // namespace

std::vector<std::wstring> ProfileList::Profiles() const
{
    std::vector<std::wstring> profiles = {defaultProfile, publicProfile};
    profiles.insert(profiles.end(), userProfiles.begin(), userProfiles.end());
    return profiles;
}

ProfileList ReadProfileList(HKEY root, const std::wstring& path)
{
    ProfileList result;
    // A 32-bit build reads the list itself, not a copy below Wow6432Node.
    constexpr REGSAM kRead = KEY_READ | KEY_WOW64_64KEY;
    UniqueKey list;
    if (RegOpenKeyExW(root, path.c_str(), 0, kRead, list.Receive()) != ERROR_SUCCESS)
        return result;
    result.profilesFolder = FolderValue(list.Get(), L"ProfilesDirectory");
    result.defaultProfile = FolderValue(list.Get(), L"Default");
    result.publicProfile = FolderValue(list.Get(), L"Public");
    wchar_t sid[kMaxKeyName] = {};
    for (DWORD index = 0;; ++index)
    {
        DWORD length = kMaxKeyName;
        const LONG status = RegEnumKeyExW(list.Get(), index, sid, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long is no account's; any other failure ends the list.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        UniqueKey profile;
        if (RegOpenKeyExW(list.Get(), sid, 0, kRead, profile.Receive()) != ERROR_SUCCESS)
            continue;
        const std::wstring folder = FolderValue(profile.Get(), L"ProfileImagePath");
        if (!folder.empty())
            result.userProfiles.push_back(folder);
    }
    return result;
}
} // namespace paths
