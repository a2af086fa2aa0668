#pragma once
// The machine's folders that only a known-folder id or an environment
// variable gives: a 32-bit process is not told the 64-bit program folders
// under their CSIDL.
//
//   const std::wstring programs64 = FolderOfVariable(L"%ProgramW6432%");   // "C:\Program Files\" or empty
#include <windows.h>

#include <shlobj.h>

#include <string>

namespace appremover
{
// The known folder with its trailing backslash; empty when the system has none.
[[nodiscard]] std::wstring KnownFolder(const KNOWNFOLDERID& id);
// The folder the variable names, with its trailing backslash; empty when it is not set.
[[nodiscard]] std::wstring FolderOfVariable(const wchar_t* variable);
} // namespace appremover
