#pragma once
// The user profiles Windows keeps, as its profile list names them: the folder
// that holds them, the Default and Public profiles and every user's own. The
// junk cleaner never sweeps them and the uninstall manager never offers them.
//
//   const paths::ProfileList list = paths::ReadProfileList();   // this machine's
//   for (const std::wstring& folder : list.All()) ...
#include <windows.h>

#include <string>
#include <vector>

namespace paths
{
constexpr wchar_t kProfileListKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// Folders as the list spells them, their variables expanded: not canonical,
// and not checked to be there. A value that is missing or no text is empty.
struct ProfileList
{
    std::wstring profilesFolder; // ProfilesDirectory
    std::wstring defaultProfile;
    std::wstring publicProfile;
    std::vector<std::wstring> userProfiles; // ProfileImagePath of every account's key

    // The Default, Public and user profiles that the list names.
    [[nodiscard]] std::vector<std::wstring> Profiles() const;
};

// The list below root\path, read in the 64-bit view, where Windows keeps it
// (tests: a sandbox key); empty when the key cannot be opened.
[[nodiscard]] ProfileList ReadProfileList(HKEY root = HKEY_LOCAL_MACHINE, const std::wstring& path = kProfileListKey);
} // namespace paths
