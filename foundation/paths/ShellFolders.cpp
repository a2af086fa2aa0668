/*
 * Looks up shell folders and ends each folder text with a backslash for joining names; a failed
 * lookup gives an empty text.
 */
#include "foundation/paths/ShellFolders.h"

#include <windows.h>

#include <shlobj.h>

std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

std::wstring ShellFolder(int csidl)
{
    // The buffer size the call requires.
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return WithBackslash(path);
}
