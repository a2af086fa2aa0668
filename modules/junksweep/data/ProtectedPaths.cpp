#include "modules/junksweep/data/ProtectedPaths.h"

#include <shlobj.h>
#include <windows.h>

#include <vector>

namespace junksweep
{
namespace
{
std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring ShellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return WithBackslash(path);
}

std::wstring SystemFolder(UINT(WINAPI* query)(LPWSTR, UINT))
{
    wchar_t path[MAX_PATH] = {};
    const UINT length = query(path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : WithBackslash(path);
}
} // namespace

bool IsProtectedRecursiveRoot(const std::wstring& folder)
{
    const std::wstring text = WithBackslash(folder);
    if (text.size() <= 3) // "C:\" or less: a drive root
        return true;
    const std::vector<std::wstring> protectedFolders = {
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

std::wstring FinalPathOf(void* handle)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length >= path.size())
    {
        path.resize(length + 1);
        length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= path.size())
        return {};
    path.resize(length);
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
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
