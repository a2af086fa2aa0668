/*
 * Gives the path under which the system finally knows an open handle, without a leading "\\?\";
 * empty when the query fails.
 */
#include "foundation/paths/FinalPath.h"

std::wstring FinalPathOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        // On success the length excludes the terminator; when the buffer is too small it is the
        // size needed. Only a smaller value therefore means the path was written, otherwise the
        // loop retries with more room.
        if (length < path.size())
        {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    constexpr wchar_t kPrefix[] = L"\\\\?\\";
    if (path.compare(0, 4, kPrefix) == 0)
        path.erase(0, 4);
    return path;
}
