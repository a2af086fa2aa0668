#pragma once
// Finding files by a part of their name below a folder, the way the browser
// profiles are found: at most one file from below each direct subfolder.
//
//   FindFilesRecursive(L"C:\\Users\\me\\AppData\\Local\\Browser\\User Data", L"Preferences")
//     -> every matching file directly in the folder, then for each subfolder in
//        the order the system lists them, the first match found below it.
//
// Names match when they contain the text (ordinal, case counts). Folders that
// are reparse points (the given folder too) are never entered, so a link
// cannot lead the search out.
#include "foundation/text/KvString.h"

#include <functional>
#include <vector>

// Depth-first: a subfolder listed before a matching file of the folder is
// searched whole first. Full path of the first match, empty when none.
KvString FindFirstMatchingFile(const KvString& folder, const KvString& text);

// The folder's own matching files and, per direct subfolder, its first match
// (FindFirstMatchingFile), in the order found.
std::vector<KvString> FindFilesRecursive(const KvString& folder, const KvString& text);

// The same walks with a rule of the caller's for which names match: given the
// folder (no trailing backslash) and a file's name in it.
using FileNameMatch = std::function<bool(const KvString& folder, const KvString& name)>;
KvString FindFirstMatchingFile(const KvString& folder, const FileNameMatch& matches);
std::vector<KvString> FindFilesRecursive(const KvString& folder, const FileNameMatch& matches);
