#pragma once
// Sends files to the recycle bin, so the user can take them back.
//
//   if (!DeleteToRecycleBin(path)) log(GetLastError());
//
// No dialog of ours and no error box, but the shell's warning stays on: an
// item the bin cannot hold (too large, a volume without a bin) is never
// destroyed silently. A refused warning counts as not deleted.
#include <string>

// True when the item was moved to the recycle bin and is no longer at path;
// on failure the thread's last error is the shell's code (ERROR_CANCELLED for
// a refusal), or what the item's existence test left. A path with "*" or "?"
// (a pattern to the shell) is refused.
[[nodiscard]] bool DeleteToRecycleBin(const std::wstring& path);
