#pragma once
// Whether this thread's token may read and write a file or folder, asked of
// the object's own access list the way the system itself would answer.
#include <string>

namespace webscrub
{
// False when the object is missing or any step of the check fails.
[[nodiscard]] bool HasReadWriteAccess(const std::wstring& path);
// The path without its last component; empty when it has none.
[[nodiscard]] std::wstring ParentOfPath(const std::wstring& path);
} // namespace webscrub
