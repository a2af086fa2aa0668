#pragma once
// Copies of a program's or DLL's resources, in memory or as a file.
#include <windows.h>

#include <memory>

// The code ExtractResourceToFile answers for a resource that is missing or empty.
constexpr DWORD kMissingResourceError = ERROR_INVALID_DATA;

// The resource's bytes in a new buffer of 2 x (size + 32) bytes whose first
// size + 32 are zero before the copy, so it also reads as a terminated text;
// size receives the resource's size. Null when the resource is missing, empty
// or cannot be loaded.
std::unique_ptr<BYTE[]> LoadResourceCopy(HMODULE module, DWORD& size, const wchar_t* name, const wchar_t* type);

// Writes the resource to path, replacing a file there whole (FileReplace.h).
// 0 only when every byte was written; kMissingResourceError for a missing or
// empty resource (no file is made); else the error of the failed step, and the
// file there is unchanged.
[[nodiscard]] DWORD ExtractResourceToFile(HMODULE module, WORD id, const wchar_t* path, const wchar_t* type);
