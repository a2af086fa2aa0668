#pragma once
// The host program's files and folders, special folders, and file tests that
// cope with long paths, environment variables and the 64-bit system folder.
#include "platform/PlatformString.h"

#include <string>
#include <vector>

// A program named in install.cfg (a starter) must be a file directly in the
// installation folder: not empty, no folder part, drive, stream or "..", and
// no character a file name cannot hold.
[[nodiscard]] bool IsPlainFileName(const std::wstring& name);

// Kept full path of the host program's file.
CString GetHostProgramPath();
// Kept folder of the host program's file, with a trailing backslash.
CString GetHostProgramFolder();

// The shell's path of a CSIDL folder with a backslash appended; empty when
// the shell has none.
CString GetSpecialFolder(int csidl);

// True when a file or folder exists at the path. Paths of 261 characters or
// more get the "\\?\" prefix, "%" variables are expanded, and on 64-bit
// Windows a path into System32 that is not found is tried again in SYSNATIVE
// (where a 32-bit program sees the native system folder).
[[nodiscard]] bool FileExists(const CString& path);

// The path with its System32 step replaced by SYSNATIVE (upper-cased); empty
// when the path has no System32 step.
CString GetSysnativePath(const CString& path);

// Appends the full paths of the files in folder that match mask (and, with
// recurse, of its sub-folders) to files; true when files is not empty afterwards.
bool CollectFiles(const CString& folder, std::vector<CString>& files, const CString& mask, bool recurse);

// A value of an INI file of any length; with an empty configPath, of the
// install.cfg beside the host program.
CString ReadHostInstallCfgValue(const CString& section, const CString& key, const CString& defaultValue,
                                const CString& configPath);
