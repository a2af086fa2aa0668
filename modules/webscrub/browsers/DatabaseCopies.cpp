#include "modules/webscrub/browsers/DatabaseCopies.h"

#include "modules/webscrub/browsers/BrowserFiles.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <vector>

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

namespace
{
// A target of a copy: nothing, or a plain file of its own name (logged when refused).
bool MayPlaceCopyAt(const std::wstring& target)
{
    if (IsOwnPlainFileOrAbsent(target))
        return true;
    CrashHandlerTraceW(TraceLevel::kError, L"Webscrub ## PlaceCopy # ERROR # Refused, not a plain file: %ls",
                       target.c_str());
    return false;
}

// Big enough that a database of some hundred megabytes takes few calls.
constexpr DWORD kCopyChunk = 1 << 20;

bool CopyByOffset(HANDLE source, HANDLE target)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(source, &size))
        return false;
    std::vector<char> buffer(kCopyChunk);
    for (LONGLONG offset = 0; offset < size.QuadPart;)
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!ReadFile(source, buffer.data(), kCopyChunk, &read, &at) || read == 0)
            return false;
        DWORD written = 0;
        if (!WriteFile(target, buffer.data(), read, &written, nullptr) || written != read)
            return false;
        offset += read;
    }
    return true;
}
} // namespace

bool PlaceCopy(const std::wstring& source, const std::wstring& target)
{
    return MayPlaceCopyAt(target) && CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool PlaceCopyOfOpenFile(void* source, const std::wstring& target)
{
    if (!source || source == INVALID_HANDLE_VALUE || !MayPlaceCopyAt(target))
        return false;
    // Made new where the old copy was: a link planted since the check makes the
    // creation fail instead of being written through.
    DeleteFileW(target.c_str());
    UniqueFileHandle copy(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!copy)
        return false;
    if (CopyByOffset(static_cast<HANDLE>(source), copy.Get()))
        return true;
    copy.Reset();
    DeleteFileW(target.c_str());
    return false;
}
} // namespace webscrub
