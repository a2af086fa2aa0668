/*
 * Turns a known-folder id or a text with an environment variable into a folder path ending in a
 * backslash, with an empty string as the one sign of failure.
 */
#include "modules/appremover/engine/MachineFolders.h"

#include "foundation/paths/ShellFolders.h"
#include "foundation/system/Environment.h"

namespace appremover
{
std::wstring KnownFolder(const KNOWNFOLDERID& id)
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr)
        folder = WithBackslash(path);
    // Runs on failure too, since the shell wants the buffer freed either way; null is harmless
    // here.
    CoTaskMemFree(path);
    return folder;
}

std::wstring FolderOfVariable(const wchar_t* variable)
{
    const std::wstring expanded = ExpandEnvironment(variable);
    // A variable that is not set stays as written.
    return expanded.find(L'%') == std::wstring::npos ? WithBackslash(expanded) : std::wstring();
}
} // namespace appremover
