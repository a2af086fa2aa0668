/*
 * Writes and deletes files of one folder, but only after looking at the attributes of what is
 * there. Both writing functions pass through MayWrite, which wants a real folder and a target that
 * is no link, and they report a refusal as false. Deleting asks only for the real folder.
 */
#include "modules/drivefresh/engine/FolderFiles.h"

#include "foundation/paths/FileReplace.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <windows.h>

namespace drivefresh
{
namespace
{
// A path that does not exist counts as no link, so that new files can be created.
bool IsLink(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool MayWrite(const std::wstring& folder, const std::wstring& path)
{
    if (!IsPlainFolder(folder) || IsLink(path))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"DU ### not written, a link or no folder: %ls", path.c_str());
        return false;
    }
    return true;
}
} // namespace

// A missing folder fails the first test; a junction or directory link carries the reparse
// attribute and fails the last.
bool IsPlainFolder(const std::wstring& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool WriteFolderFile(const std::wstring& folder, const std::wstring& path, const std::string& bytes)
{
    // The replacement is renamed into place: a link at the path is replaced, never written through.
    return MayWrite(folder, path) && ReplaceFileContents(CString(path.c_str()), bytes);
}

bool SaveFolderDocument(const std::wstring& folder, const std::wstring& path, SimpleXMLElement& document)
{
    return MayWrite(folder, path) && document.SaveToFile(CString(path.c_str()));
}

void DeleteFolderFile(const std::wstring& folder, const std::wstring& path)
{
    // A missing file is passed over silently, and a failed deletion is not reported to the caller.
    if (IsPlainFolder(folder) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileW(path.c_str());
}
} // namespace drivefresh
