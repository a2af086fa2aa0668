#pragma once
// Files the outside stand-in libraries keep in the user content folder:
// [install] UserContentPath of the host program's install.cfg (a relative
// folder is below the program folder; none means the temporary folder).
#include <cstdint>
#include <string>

// Without a trailing backslash.
std::wstring UserContentFolder();
// A folder below the user content folder, created (with its parent) when
// missing; empty when either is a link or another reparse point, or no folder.
std::wstring UserContentSubfolder(const wchar_t* name);
// The same below another parent.
std::wstring UserContentSubfolderOf(const std::wstring& parent, const wchar_t* name);

// True when the handle, opened with FILE_FLAG_OPEN_REPARSE_POINT from path,
// holds the plain file of that name in that folder, not a link or what a link
// leads to.
bool IsOwnFileHandle(void* file, const std::wstring& path);

std::string ToUtf8(const std::wstring& text);

// Appends the bytes at the end of the file under a lock shared by every process
// of the session, so each call lands whole even with several processes writing
// one file. False when the file cannot be opened or is a link, which is never
// written through.
bool AppendToFile(const std::wstring& path, const std::string& bytes);
