#pragma once
// Files the outside stand-in libraries keep in the user content folder:
// [install] UserContentPath of the host program's install.cfg (a relative
// folder is below the program folder; none means the temporary folder).
#include <cstdint>
#include <string>

// Without a trailing backslash.
std::wstring UserContentFolder();
// A folder below the user content folder, created (with its parent) when missing.
std::wstring UserContentSubfolder(const wchar_t* name);

std::string ToUtf8(const std::wstring& text);

// Appends the bytes at the end of the file under a lock shared by every process
// of the session, so each call lands whole even with several processes writing
// one file. False when the file cannot be opened.
bool AppendToFile(const std::wstring& path, const std::string& bytes);
