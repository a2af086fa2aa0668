#pragma once
// Removes a leftover folder: its files go to the recycle bin, so nothing is
// destroyed without the user's word. It never enters a link: a folder link
// inside is left where it is (and so is the folder holding it), and a file is
// recycled only when the file system places it inside the folder given.
// Failures are written to the trace log; nothing asks for privileges.
#include <string>

namespace appremover
{
// True when the folder no longer exists afterwards.
[[nodiscard]] bool RemoveDir(const std::wstring& folder);
} // namespace appremover
