#pragma once
// The file work the back-ends share: finding a browser's cache files by
// masks, and deleting listed files without ever leaving the browser's folder.
#include "modules/webscrub/browsers/IBrowser.h"

// The back-ends join their file names with WithBackslash.
#include "foundation/paths/ShellFolders.h"

#include <string>
#include <vector>

namespace webscrub
{
// The shell's folder of a CSIDL with a trailing backslash; empty when it has none.
[[nodiscard]] std::wstring KnownFolder(int csidl);
// Whether the key below HKEY_LOCAL_MACHINE opens for reading: how a browser tells it is installed.
[[nodiscard]] bool MachineKeyExists(const wchar_t* path);

// "*" any run (also none), "?" one character, everything else exact and
// case-sensitive; the mask covers the whole text.
[[nodiscard]] bool MatchesMask(const std::wstring& text, const std::wstring& mask);

// The full paths of the files below root (all levels) whose folder part (the
// directory without the drive, ending in a backslash) matches folderMask,
// whose name matches fileMask, and whose full path holds none of the
// exclusions (exact, case-sensitive), sorted by path.
std::vector<std::wstring> CollectMatchingFiles(const std::wstring& root, const std::wstring& folderMask,
                                               const std::wstring& fileMask,
                                               const std::vector<std::wstring>& exclusions);

// The path the file system finally resolves for a file or folder, links
// followed ("C:\..." without the "\\?\" prefix); empty when it cannot be opened.
std::wstring ResolveFinalPath(const std::wstring& path);

// Whether path, with every link resolved, lies inside folder; never when the
// folder itself is a link or lies below one.
[[nodiscard]] bool LiesInside(const std::wstring& path, const std::wstring& folder);

// Deletes the file named by each key in key order. A file whose resolved path
// leaves allowedFolder (or every file, when allowedFolder is a link or lies
// below one) is skipped with a trace line; one that cannot be deleted is
// skipped silently. The number of files deleted.
size_t DeleteListedFiles(const ItemList& items, const std::wstring& allowedFolder);

// The plug-ins' clear: deletes the listed files as DeleteListedFiles does and,
// after each deletion, removes the folders it left empty, climbing while a
// folder's text (with its trailing backslash) is more than 2 characters longer
// than root's. A folder that is not empty, or is a link, ends the climb; the
// climb never reaches root itself. The number of files deleted.
size_t DeleteListedFilesAndEmptiedFolders(const ItemList& items, const std::wstring& root);
} // namespace webscrub
