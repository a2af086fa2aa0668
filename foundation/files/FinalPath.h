#pragma once
// Paths as the file system spells them: what an open handle names after every
// link is resolved, and the long form of a path.
#include <windows.h>

#include <string>

// Long names, without the "\\?\" prefix ("\\?\UNC\" becomes "\\"); empty when it cannot be read.
[[nodiscard]] std::wstring FinalPathOf(HANDLE handle);

// The path with every component in its long form, as the file system spells
// it; the path itself when it does not exist or cannot be read.
[[nodiscard]] std::wstring LongPathOf(const std::wstring& path);
