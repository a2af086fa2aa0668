/*
 * Collects from the registry the folders that installed programs, services and drivers live in,
 * along with the publishers' names. ReadInstalledPrograms takes in the Uninstall keys first and
 * the services after them; both steps append to the same folder list, so a folder may stand in it
 * several times. A key that does not open and a value that yields no text are passed over. The
 * functions that take a path out of a value's text do not touch the registry themselves.
 */
#include "modules/appremover/engine/InstalledFolders.h"

#include "modules/common/software/ScanRules.h"
#include "modules/common/software/ScanText.h"

#include "foundation/registry/RegistryValues.h"
#include "platform/Handles.h"

#include <cwctype>

namespace appremover
{
namespace
{
constexpr wchar_t kNtPrefix[] = L"\\??\\";
constexpr wchar_t kLocalPrefix[] = L"\\\\?\\";
constexpr wchar_t kSystemRoot[] = L"\\SystemRoot\\";
constexpr DWORD kKeyNameCapacity = 256;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// The folder part of a path with its last backslash; empty for a bare name.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring Read(HKEY key, const wchar_t* name)
{
    return RegReadStringValue(key, CString(name)).GetString();
}

void Add(std::vector<std::wstring>& folders, const std::wstring& folder)
{
    if (!folder.empty())
        folders.push_back(folder);
}

void AddUninstallKey(InstalledPrograms& installed, HKEY key)
{
    std::vector<std::wstring>& folders = installed.folders;
    // InstallLocation names the folder itself, so nothing is cut from it; the other values name a
    // file, which FolderOf takes off.
    Add(folders, software::GetProgramFromCommand(Read(key, L"InstallLocation")));
    Add(folders, FolderOf(IconFile(Read(key, L"DisplayIcon"))));
    for (const wchar_t* command : {L"UninstallString", L"QuietUninstallString"})
        Add(folders, FolderOf(software::GetProgramFromCommand(Read(key, command))));
    Add(installed.makers, software::TrimBlanks(Read(key, L"Publisher")));
}

void AddServiceFolders(std::vector<std::wstring>& folders, const RegistryPlace& services)
{
    wchar_t windows[MAX_PATH + 1] = {};
    // On failure the length is 0, and for a buffer too small it is the size needed; both leave
    // windowsFolder empty, and images given relative to the Windows folder then add nothing.
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    const std::wstring windowsFolder = length > 0 && length <= MAX_PATH ? std::wstring(windows, length) : L"";
    // The 64-bit view: a 32-bit build must not be sent to a copy of the key.
    constexpr REGSAM kRead = KEY_READ | KEY_WOW64_64KEY;
    UniqueKey all;
    if (RegOpenKeyExW(services.root, services.path.c_str(), 0, kRead, all.Receive()) != ERROR_SUCCESS)
        return;
    for (const std::wstring& name : SubKeyNames(all.Get()))
    {
        UniqueKey service;
        if (RegOpenKeyExW(all.Get(), name.c_str(), 0, kRead, service.Receive()) != ERROR_SUCCESS)
            continue;
        Add(folders, FolderOf(ServiceImageFile(Read(service.Get(), L"ImagePath"), windowsFolder)));
        // A service hosted by svchost.exe has that host as its ImagePath; the program's own folder
        // shows only in ServiceDll.
        UniqueKey parameters;
        if (RegOpenKeyExW(service.Get(), L"Parameters", 0, kRead, parameters.Receive()) == ERROR_SUCCESS)
            Add(folders, FolderOf(ServiceImageFile(Read(parameters.Get(), L"ServiceDll"), windowsFolder)));
    }
}
} // namespace

std::vector<std::wstring> SubKeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[kKeyNameCapacity + 1] = {};
        // RegEnumKeyExW overwrites the length with that of the name it found, so it is set back to
        // the full buffer for each index.
        DWORD length = kKeyNameCapacity + 1;
        const LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long is passed over; any other failure (the key deleted
        // meanwhile) ends the list, which would otherwise never end.
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::wstring ServiceImageFile(const std::wstring& imagePath, const std::wstring& windowsFolder)
{
    std::wstring text = software::TrimBlanks(imagePath);
    const bool quoted = !text.empty() && text.front() == L'"';
    if (quoted)
    {
        // Without a closing quote the rest of the text counts; a lone quote leaves nothing, which
        // returns empty below.
        const size_t close = text.find(L'"', 1);
        text = close == std::wstring::npos ? text.substr(1) : text.substr(1, close - 1);
    }
    if (text.empty())
        return {};
    std::wstring windows = windowsFolder;
    while (!windows.empty() && windows.back() == L'\\')
        windows.pop_back();
    if (StartsWithNoCase(text, kNtPrefix) || StartsWithNoCase(text, kLocalPrefix))
        text = text.substr(wcslen(kNtPrefix));
    else if (StartsWithNoCase(text, kSystemRoot))
        text = windows.empty() ? std::wstring() : windows + text.substr(wcslen(kSystemRoot) - 1);
    else if (text.front() != L'\\' && !(text.size() >= 2 && iswalpha(text[0]) && text[1] == L':'))
        // A driver's "System32\drivers\x.sys" is read below the Windows folder.
        text = windows.empty() ? std::wstring() : windows + L"\\" + text;
    // Arguments follow an unquoted path after a blank that the path itself may hold.
    return quoted ? text : software::GetProgramFromCommand(text);
}

std::wstring IconFile(const std::wstring& displayIcon)
{
    std::wstring text = software::TrimBlanks(displayIcon);
    if (!text.empty() && text.front() == L'"')
    {
        const size_t close = text.find(L'"', 1);
        return close == std::wstring::npos ? text.substr(1) : text.substr(1, close - 1);
    }
    // "file,index": the index is a number, maybe negative (a resource id).
    const size_t comma = text.find_last_of(L',');
    if (comma != std::wstring::npos)
    {
        // Only a last part made of digits and minus signs is cut: "C:\App\app.exe,-101" gives
        // "C:\App\app.exe", while "C:\a,b\app.exe" stays whole because "b\app.exe" is no number.
        const std::wstring index = software::TrimBlanks(text.substr(comma + 1));
        const size_t digits = index.find_first_not_of(L"-0123456789");
        if (!index.empty() && digits == std::wstring::npos)
            text = software::TrimBlanks(text.substr(0, comma));
    }
    return text;
}

InstalledPrograms ReadInstalledPrograms(const software::UninstallKeyMap& keys, const RegistryPlace& services)
{
    InstalledPrograms installed;
    // The root and access that come with a name go back into Open, so the key is read with the
    // same hive and view flags; one that does not open is skipped.
    keys.ForEachKeyName([&](HKEY root, REGSAM access, const std::wstring& name) {
        UniqueKey key;
        if (keys.Open(root, std::wstring(software::kUninstallKeyPath) + L"\\" + name, access, key) == ERROR_SUCCESS)
            AddUninstallKey(installed, key.Get());
    });
    AddServiceFolders(installed.folders, services);
    return installed;
}
} // namespace appremover
