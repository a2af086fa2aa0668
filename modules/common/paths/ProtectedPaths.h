#pragma once
// Where the junk cleaner and the uninstall manager must not sweep or delete,
// whatever their data says.
#include "platform/FinalPath.h"

#include <string>

namespace paths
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

// The first steps of that spelling, made on the text alone without asking the
// disk: "/" read as "\", no "\\?\" prefix, no trailing dots and blanks in a
// name, "." and ".." resolved. Short names stay short. Empty for a path that
// is not absolute.
[[nodiscard]] std::wstring FullSpelling(const std::wstring& path);

// A recursive folder item rooted here would sweep a whole drive or a folder
// that Windows, programs or the users depend on: a drive root, the Windows,
// system, program-files or common application data folder, a profile or the
// folder of the profiles, or any folder above one of them; or our own data
// (our company folder below the application data folders, the user content
// folder an installation names) at any level. folder is canonical (CanonicalFolder).
[[nodiscard]] bool IsProtectedRecursiveRoot(const std::wstring& folder);

// The folder is one of the protected folders above itself (not one below or
// above it). folder is canonical.
[[nodiscard]] bool IsProtectedFolder(const std::wstring& folder);

// The path the file system reaches for the canonical folder, every link
// resolved, in the same spelling; empty when the folder cannot be opened.
[[nodiscard]] std::wstring ResolvedFolder(const std::wstring& folder);

// final lies inside base: base is a folder ("...\") and final below it, or
// base names a file and final is that file. Letters compare without case.
[[nodiscard]] bool IsInsideBase(const std::wstring& final, const std::wstring& base);
} // namespace paths
