#pragma once
// What the registry benchmarks share: the planting of string values in a
// sandbox key below HKEY_CURRENT_USER, the raw walk every scan is measured
// against, and the clock.
#include <windows.h>

#include <string>

namespace bench
{
// Milliseconds between two performance-counter readings.
[[nodiscard]] double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to);

// Measures one call of work in milliseconds.
template <typename Work> double Timed(Work work)
{
    LARGE_INTEGER start{};
    LARGE_INTEGER stop{};
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&stop);
    return Milliseconds(start, stop);
}

// Creates HKEY_CURRENT_USER\key when missing and sets its string value name
// (nullptr: the default value) to text.
[[nodiscard]] bool SetString(const std::wstring& key, const wchar_t* name, const std::wstring& text);

// Every key and value below parent\path, with the values' data: what any scan
// must at least read. The number of keys and values seen.
[[nodiscard]] size_t RawWalk(HKEY parent, const wchar_t* path);
} // namespace bench
