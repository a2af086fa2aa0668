#pragma once
// Folder and file helpers of the junk cleaner and its neighbours: making a
// folder path, the lock test, file sizes below folders, removing empty folders,
// and the wildcard rule of the junk categories' filters.
//
// Links: CollectFileSizes, GetFolderSize and RemoveEmptyFolders never enter a folder that is
// a reparse point (a junction or directory link), and RemoveEmptyFolders never
// removes one: what they reach stays inside the folders they were given.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Full path of a file -> its size.
using FileSizeMap = std::map<std::wstring, uint64_t>;

// Makes the folder and every missing folder above it; true when it exists afterwards.
[[nodiscard]] bool CreateDirectoryRecursive(const std::wstring& path, SECURITY_ATTRIBUTES* security = nullptr);
// True when the file exists but cannot be opened for reading and writing without sharing.
[[nodiscard]] bool IsFileLocked(const std::wstring& path);
// The files of the folder (and of its sub-folders when recursive), except those
// whose name is in skipNames (any letter case). A folder that cannot be searched adds nothing.
FileSizeMap CollectFileSizes(const std::wstring& folder, bool recursive, const std::vector<std::wstring>& skipNames);
// The union over the folders, in order; a later folder's entry replaces an earlier one.
FileSizeMap CollectFileSizes(const std::vector<std::wstring>& folders, bool recursive,
                             const std::vector<std::wstring>& skipNames);
// Adds the sizes of the folder's files (and its sub-folders' when recursive) to
// counter, as the folder listing gives them: no file is opened.
void GetFolderSize(const std::wstring& folder, uint64_t& counter, bool recursive);
// Calls visit for each entry of the folder matching the pattern ("*", "*.exe"), "." and ".." left out.
void ForEachFolderEntry(const std::wstring& folder, const wchar_t* pattern,
                        const std::function<void(const WIN32_FIND_DATAW&)>& visit);
// A junction, directory link or file link: the walks here never enter one.
[[nodiscard]] bool IsReparsePoint(const WIN32_FIND_DATAW& found);
// Depth first: every empty folder below the folder, then the folder itself when
// it is empty. Folders that hold a file stay, with every folder above them.
void RemoveEmptyFolders(const std::wstring& folder);

// 0 when the text matches the pattern, else non-zero. Case-sensitive; "?" is
// one character, "*" any run of characters (also none).
[[nodiscard]] int WildcardMatch(const wchar_t* pattern, const wchar_t* text);
