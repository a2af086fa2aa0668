#pragma once
// The lines of a registry export file for one key section or one value, in
// the registry editor's format, so that the editor or "reg import" puts back
// exactly the bytes that were read.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace regscrub
{

// Longest escaped text a value line carries; longer string data is written
// in hex form, a longer comment text is cut.
constexpr size_t kEscapeCut = 4092;

// "<root name>\<key>", or the root name alone for an empty key.
[[nodiscard]] std::wstring SectionName(HKEY root, const wchar_t* key);

// Hands the lines of one value to sink, a long hex form in several pieces.
// A null or empty name is the default value (@).
void ValueLines(const wchar_t* name, const BYTE* data, size_t size, DWORD type,
                const std::function<void(const std::wstring&)>& sink);

} // namespace regscrub
