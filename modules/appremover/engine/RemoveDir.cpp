#include "modules/appremover/engine/RemoveDir.h"

#include "modules/common/paths/ProtectedPaths.h"

#include "foundation/files/RecycleBin.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/FinalPath.h"
#include "platform/Handles.h"

#include <windows.h>

namespace appremover
{
namespace
{
// The trace lines of a failed removal: the Windows error code, then the path.
void LogRemoving(DWORD error, const std::wstring& path)
{
    CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### ERROR %d ### RemoveDir - Error removing \"%ls\"",
                       static_cast<int>(error), path.c_str());
}

void LogDeleting(DWORD error, const std::wstring& path)
{
    CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### ERROR %d ### RemoveDir - Error deleting \"%ls\"",
                       static_cast<int>(error), path.c_str());
}

void LogRemovingAfterContent(DWORD error, const std::wstring& path)
{
    CrashHandlerTraceW(TraceLevel::kError, L"UNIN ### ERROR %d ###  RemoveDir - Error removing \"%ls\"",
                       static_cast<int>(error), path.c_str());
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// 0 when the file may go to the bin: it lies inside base as the file system
// resolves it, and no other process holds it open. The shell would otherwise
// answer a file in use with a question to destroy it for good.
DWORD CheckFile(const std::wstring& file, const std::wstring& base, const std::wstring& longBase)
{
    const UniqueHandle handle(CreateFileW(file.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return GetLastError();
    const std::wstring final = FinalPathOf(handle.Get());
    if (paths::IsInsideBase(final, base) || paths::IsInsideBase(final, longBase))
        return ERROR_SUCCESS;
    // A file link to elsewhere: what it points to is not the program's.
    return ERROR_CANT_ACCESS_FILE;
}

void RemoveFile(const std::wstring& file, const std::wstring& base, const std::wstring& longBase)
{
    if (const DWORD refused = CheckFile(file, base, longBase); refused != ERROR_SUCCESS)
    {
        LogDeleting(refused, file);
        return;
    }
    if (!DeleteToRecycleBin(file))
        LogDeleting(GetLastError(), file);
}

bool RemoveTree(std::wstring folder, const std::wstring& base, const std::wstring& longBase)
{
    if (folder.empty())
        return false;
    if (folder.back() != L'\\')
        folder.push_back(L'\\');
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        // Never entered, never removed: what lies behind a link is not the program's.
        LogDeleting(ERROR_CANT_ACCESS_FILE, folder);
        return false;
    }
    if (!RemoveDirectoryW(folder.c_str()))
    {
        const DWORD error = GetLastError();
        if (error != ERROR_DIR_NOT_EMPTY)
        {
            LogRemoving(error, folder);
            return !Exists(folder);
        }
        WIN32_FIND_DATAW found{};
        const UniqueFindHandle search(FindFirstFileW((folder + L"*.*").c_str(), &found));
        if (search)
        {
            do
            {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                    LogDeleting(ERROR_CANT_ACCESS_FILE, path);
                else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    (void)RemoveTree(path, base, longBase);
                else
                    RemoveFile(path, base, longBase);
            } while (FindNextFileW(search.Get(), &found));
        }
        if (!RemoveDirectoryW(folder.c_str()))
        {
            const DWORD after = GetLastError();
            if (after == ERROR_ACCESS_DENIED)
                LogRemoving(after, folder);
            else
                LogRemovingAfterContent(after, folder);
        }
    }
    return !Exists(folder);
}
} // namespace

bool RemoveDir(const std::wstring& folder)
{
    if (folder.empty())
        return false;
    std::wstring base = folder;
    if (base.back() != L'\\')
        base.push_back(L'\\');
    return RemoveTree(base, base, LongPathOf(base));
}
} // namespace appremover
