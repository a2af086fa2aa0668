#include "modules/webscrub/browsers/DatabaseCopies.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace webscrub
{

std::wstring SiblingPath(const std::wstring& path, const wchar_t* suffix)
{
    const size_t slash = path.find_last_of(L'\\');
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

bool IsOwnPlainFileOrAbsent(const std::wstring& path)
{
    // The search lists the entry itself, also a link whose target is gone.
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(path.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return true;
    FindClose(search);
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return false;
    // Not every link shows as a reparse point: it must resolve to its own name.
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos)
        return false;
    const std::wstring folder = ResolveFinalPath(path.substr(0, slash));
    const std::wstring resolved = ResolveFinalPath(path);
    return !folder.empty() && !resolved.empty() &&
           CompareStringOrdinal(resolved.c_str(), -1, (folder + path.substr(slash)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool PlaceCopy(const std::wstring& source, const std::wstring& target)
{
    if (!IsOwnPlainFileOrAbsent(target))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## PlaceCopy # ERROR # Refused, not a plain file: %ls",
                           target.c_str());
        return false;
    }
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}
} // namespace webscrub
