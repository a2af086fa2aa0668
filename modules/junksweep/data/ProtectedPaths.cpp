#include "modules/junksweep/data/ProtectedPaths.h"
#include "foundation/paths/ShellFolders.h"

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace junksweep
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

bool IsAbsoluteFolderPath(const std::wstring& path)
{
    const bool drive = path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.';
    return drive || share;
}
} // namespace

CanonicalFolderResult CanonicalFolder(const std::wstring& folder)
{
    std::wstring path = folder;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        path = L"\\\\" + path.substr(8);
    else if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\??\\", 0) == 0)
        path = path.substr(4);
    if (!IsAbsoluteFolderPath(path) || !TrimNames(path))
        return {{}, ERROR_BAD_PATHNAME};

    const DWORD fullLength = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(fullLength, L'\0');
    const DWORD fullWritten = fullLength ? GetFullPathNameW(path.c_str(), fullLength, full.data(), nullptr) : 0;
    if (fullWritten == 0 || fullWritten >= fullLength)
        return {{}, GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME};
    full.resize(fullWritten);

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
    // Made once: the folders do not move while the program runs, and making
    // a name long costs a walk of the disk.
    static const std::vector<std::wstring> protectedFolders = {
        SystemFolder(GetWindowsDirectoryW),  SystemFolder(GetSystemDirectoryW),       ShellFolder(CSIDL_PROGRAM_FILES),
        ShellFolder(CSIDL_PROGRAM_FILESX86), ShellFolder(CSIDL_PROGRAM_FILES_COMMON), ShellFolder(CSIDL_PROFILE),
        ShellFolder(CSIDL_SYSTEMX86),
    };
    for (const std::wstring& candidate : protectedFolders)
    {
        if (!candidate.empty() && EqualNoCase(candidate, text))
            return true;
    }
    return false;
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
} // namespace junksweep
