#pragma once
// Where the junk cleaner must not go, whatever the data file says.
#include <string>

namespace junksweep
{
// A recursive folder item rooted here would sweep a whole drive or a folder
// that Windows, programs or the user's profile depend on: a drive root, the
// Windows, system or program-files folder, or the profile folder itself.
// folder ends in a backslash.
[[nodiscard]] bool IsProtectedRecursiveRoot(const std::wstring& folder);

// The path as a handle names it after every link is resolved, without the
// "\\?\" prefix; empty when it cannot be read.
std::wstring FinalPathOf(void* handle);
// final lies inside base: base is a folder ("...\") and final below it, or
// base names a file and final is that file. Letters compare without case.
[[nodiscard]] bool IsInsideBase(const std::wstring& final, const std::wstring& base);
} // namespace junksweep
