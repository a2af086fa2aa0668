#pragma once
// Whether a program file is built for a 64-bit processor, from its headers
// alone: the file is never loaded.
#include <cstddef>
#include <string>

// The first bytes of a file: at least 129, "MZ", and a PE header whose
// machine is AMD64 or IA64 within them.
[[nodiscard]] bool IsPe64Header(const unsigned char* bytes, size_t count);
// IsPe64Header of the file's first 4096 bytes; false when it cannot be read.
[[nodiscard]] bool Is64BitExecutable(const std::wstring& path);
