#pragma once
// What the registry benchmarks share: the planting of string values in a
// sandbox key below HKEY_CURRENT_USER and the raw walk every scan is measured
// against, beside the comparison every benchmark prints.
#include "bench/common/Comparison.h"

#include <windows.h>

#include <string>

namespace bench
{
// Creates HKEY_CURRENT_USER\key when missing and sets its string value name
// (nullptr: the default value) to text.
[[nodiscard]] bool SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text);

// Every key and value below parent\path, with the values' data: what any scan
// must at least read. The number of keys and values seen.
[[nodiscard]] size_t RawWalk(HKEY parent, const wchar_t* path);
} // namespace bench
