#include "modules/common/paths/ProtectedPaths.h"
#include "modules/common/paths/ProfileList.h"
#include "platform/Handles.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ProductFolders.h"
#include "foundation/paths/ShellFolders.h"
#include "foundation/system/ServiceSettings.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace paths
{
namespace
{
bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The protected folders as the system names them may be spelt any way too.
std::wstring Canonical(const std::wstring& folder)
{
    return folder.empty() ? std::wstring() : CanonicalFolder(folder).path;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return Canonical(path);
}

std::wstring SystemFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t path[MAX_PATH] = {};
    const UINT length = query(path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : Canonical(path);
}

// Windows drops trailing dots and blanks from a name when it opens it, so
// "C:\Windows.\" is the Windows folder; "." and ".." are steps, not names.
// False when a name consists of nothing else.
bool TrimNames(std::wstring& path)
{
    std::wstring trimmed;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring name = path.substr(start, end - start);
        if (name != L"." && name != L"..")
        {
            const size_t kept = name.find_last_not_of(L". ");
            if (kept == std::wstring::npos && !name.empty())
                return false;
            name.resize(kept == std::wstring::npos ? 0 : kept + 1);
        }
        trimmed += name;
        if (end < path.size())
            trimmed += L'\\';
        start = end + 1;
    }
    path = trimmed;
    return true;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& start)
{
    return text.size() >= start.size() && EqualNoCase(text.substr(0, start.size()), start);
}

// The profile folders the machine keeps: the folder that holds them, the
// public and default ones, and every user's.
std::vector<std::wstring> ProfileFolders()
{
    const ProfileList list = ReadProfileList();
    std::vector<std::wstring> folders = {Canonical(list.profilesFolder)};
    for (const std::wstring& profile : list.Profiles())
        folders.push_back(Canonical(profile));
    return folders;
}

struct ProtectedFolders
{
    // Neither these folders nor any folder above them may be a recursive root.
    std::vector<std::wstring> withAncestors;
    // Our own data: no recursive root at, above or below them.
    std::vector<std::wstring> withEverythingBelow;
};

ProtectedFolders FindProtectedFolders()
{
    ProtectedFolders folders;
    folders.withAncestors = {
        SystemFolder(GetWindowsDirectoryW),  SystemFolder(GetSystemDirectoryW),       ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILESX86), ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROFILE),
        ShellFolder(CSIDL_SYSTEMX86),        ShellFolder(CSIDL_COMMON_APPDATA),
    };
    for (std::wstring& profile : ProfileFolders())
        folders.withAncestors.push_back(std::move(profile));
    // Our company folder need not exist yet: its parent gives the spelling.
    for (int csidl : {CSIDL_COMMON_APPDATA, CSIDL_APPDATA})
    {
        const std::wstring parent = ShellFolder(csidl);
        if (!parent.empty())
            folders.withEverythingBelow.push_back(parent + kProductCompanyFolder + L"\\");
    }
    // The user content folder only when the installation names one: without
    // it the modules fall back to the temporary folder, which is junk's home.
    if (!ReadInstallCfgString(L"install", L"UserContentPath").IsEmpty())
        folders.withEverythingBelow.push_back(Canonical(GetUserContentFolder().GetString()));
    return folders;
}

// Made once: the folders do not move while the program runs, and making a
// name long costs a walk of the disk.
const ProtectedFolders& Protected()
{
    static const ProtectedFolders folders = FindProtectedFolders();
    return folders;
}

bool IsAbsoluteFolderPath(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.';
    return drive || share;
}
} // namespace

std::wstring FullSpelling(const std::wstring& path)
{
    std::wstring text = path;
    std::replace(text.begin(), text.end(), L'/', L'\\');
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0)
        text = L"\\\\" + text.substr(8);
    else if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\??\\", 0) == 0)
        text = text.substr(4);
    if (!IsAbsoluteFolderPath(text) || !TrimNames(text))
        return {};
    // An absolute path: the steps are resolved on the text alone.
    const DWORD fullLength = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    std::wstring full(fullLength, L'\0');
    const DWORD fullWritten = fullLength ? GetFullPathNameW(text.c_str(), fullLength, full.data(), nullptr) : 0;
    if (fullWritten == 0 || fullWritten >= fullLength)
        return {};
    full.resize(fullWritten);
    return full;
}

CanonicalFolderResult CanonicalFolder(const std::wstring& folder)
{
    const std::wstring full = FullSpelling(folder);
    if (full.empty())
        return {{}, ERROR_BAD_PATHNAME};

    // The long names come from the disk, so the folder must be there.
    const DWORD longLength = GetLongPathNameW(full.c_str(), nullptr, 0);
    if (longLength == 0)
        return {{}, GetLastError()};
    std::wstring longPath(longLength, L'\0');
    const DWORD longWritten = GetLongPathNameW(full.c_str(), longPath.data(), longLength);
    if (longWritten == 0 || longWritten >= longLength)
        return {{}, GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME};
    longPath.resize(longWritten);
    const DWORD attributes = GetFileAttributesW(longPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {{}, GetLastError()};
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {{}, ERROR_DIRECTORY};
    return {WithBackslash(longPath), 0};
}

bool IsProtectedRecursiveRoot(const std::wstring& folder)
{
    const std::wstring text = WithBackslash(folder);
    if (text.size() <= 3) // "C:\" or less: a drive root
        return true;
    const ProtectedFolders& folders = Protected();
    // A recursive item sweeps everything below its root, so a root above a
    // protected folder would take that folder with it.
    for (const std::wstring& candidate : folders.withAncestors)
    {
        if (!candidate.empty() && StartsWithNoCase(candidate, text))
            return true;
    }
    for (const std::wstring& own : folders.withEverythingBelow)
    {
        if (!own.empty() && (StartsWithNoCase(text, own) || StartsWithNoCase(own, text)))
            return true;
    }
    return false;
}

bool IsProtectedFolder(const std::wstring& folder)
{
    const std::wstring text = WithBackslash(folder);
    for (const std::wstring& candidate : Protected().withAncestors)
    {
        if (!candidate.empty() && EqualNoCase(candidate, text))
            return true;
    }
    return false;
}

std::wstring ResolvedFolder(const std::wstring& folder)
{
    UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return {};
    const std::wstring final = FinalPathOf(handle.Get());
    return final.empty() ? std::wstring() : WithBackslash(final);
}

bool IsInsideBase(const std::wstring& final, const std::wstring& base)
{
    if (final.empty() || base.empty())
        return false;
    if (base.back() != L'\\')
        return EqualNoCase(final, base);
    // Strictly below the folder, and no ".." step that could climb out of it.
    return final.size() > base.size() && EqualNoCase(final.substr(0, base.size()), base) &&
           final.find(L"\\..\\") == std::wstring::npos;
}
} // namespace paths
