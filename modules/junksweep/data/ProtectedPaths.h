#pragma once
// Where the junk cleaner must not go, whatever the data file says.
#include "foundation/files/FinalPath.h"

#include <string>

namespace junksweep
{
// The one spelling of a folder that every rule compares: a full path with
// "." and ".." resolved, long names, no "\\?\" prefix and none of the
// trailing dots and blanks Windows ignores in a name, ending in a backslash.
// The same folder by any spelling gives the same text. Empty (with the
// system's error) when the folder cannot be made canonical: not an absolute
// folder path, or not there.
struct CanonicalFolderResult
{
    std::wstring path;
    unsigned long error = 0;
};
[[nodiscard]] CanonicalFolderResult CanonicalFolder(const std::wstring& folder);

// A recursive folder item rooted here would sweep a whole drive or a folder
// that Windows, programs or the user's profile depend on: a drive root, the
// Windows, system or program-files folder, or the profile folder itself.
// folder is canonical (CanonicalFolder).
[[nodiscard]] bool IsProtectedRecursiveRoot(const std::wstring& folder);

// final lies inside base: base is a folder ("...\") and final below it, or
// base names a file and final is that file. Letters compare without case.
[[nodiscard]] bool IsInsideBase(const std::wstring& final, const std::wstring& base);
} // namespace junksweep
