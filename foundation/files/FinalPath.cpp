/*
 * Asks Windows how a path is spelled, from an open handle or a path string, and trims the buffer
 * to the length returned.
 */
#include "foundation/files/FinalPath.h"

std::wstring FinalPathOf(HANDLE handle)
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
    // Tested first, as the shorter prefix matches too: "\\?\UNC\srv\share" must become
    // "\\srv\share", not "UNC\srv\share".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

std::wstring LongPathOf(const std::wstring& path)
{
    const DWORD length = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return path;
    std::wstring result(length, L'\0');
    const DWORD written = GetLongPathNameW(path.c_str(), result.data(), length);
    // The sizing call counted the terminator and a successful one does not, so written stays below
    // length unless the path grew in between.
    if (written == 0 || written >= length)
        return path;
    result.resize(written);
    return result;
}
