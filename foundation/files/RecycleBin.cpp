#include "foundation/files/RecycleBin.h"

#include <windows.h>

#include <shellapi.h>

bool DeleteToRecycleBin(const std::wstring& path)
{
    // The shell reads "*" and "?" as patterns: one named item must never become many.
    if (path.empty() || path.find_first_of(L"*?") != std::wstring::npos)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A missing item would get the shell's error box, whatever the flags say.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    // The shell takes a list of names, each ended by a null, the list by a second one.
    std::wstring from = path;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_NOERRORUI;
    const int result = SHFileOperationW(&operation);
    if (result != 0)
    {
        SetLastError(static_cast<DWORD>(result));
        return false;
    }
    if (operation.fAnyOperationsAborted)
    {
        SetLastError(ERROR_CANCELLED);
        return false;
    }
    // Success is what the file system shows, not only what the shell answered.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}
