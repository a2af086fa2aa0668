#pragma once
// Paths as the file system spells them: what an open handle names after every
// link is resolved, and the long form of a path. Header-only, because the
// trace log's own sources below this layer's library compare final paths too.
#include <windows.h>

#include <string>

// Long names, without the "\\?\" prefix ("\\?\UNC\" becomes "\\"); empty when it cannot be read.
[[nodiscard]] inline std::wstring FinalPathOf(HANDLE handle)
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

// The path with every component in its long form, as the file system spells
// it; the path itself when it does not exist or cannot be read.
[[nodiscard]] inline std::wstring LongPathOf(const std::wstring& path)
{
    const DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return path;
    std::wstring result(length, L'\0');
    const DWORD written = GetLongPathNameW(path.c_str(), result.data(), length);
    if (written == 0 || written >= length)
        return path;
    result.resize(written);
    return result;
}
