#pragma once
// Registry value data as the registry stores it, for building test values.
#include <windows.h>

#include <string>
#include <vector>

namespace regbackup_test
{

// The code units as they stand, without a terminator added.
inline std::vector<BYTE> Units(const std::wstring& units)
{
    const auto* first = reinterpret_cast<const BYTE*>(units.data());
    return std::vector<BYTE>(first, first + units.size() * sizeof(wchar_t));
}

// A string with its terminating zero.
inline std::vector<BYTE> Stored(const std::wstring& text)
{
    return Units(text + std::wstring(1, L'\0'));
}

template <typename T> std::vector<BYTE> Raw(const T& value)
{
    const auto* first = reinterpret_cast<const BYTE*>(&value);
    return std::vector<BYTE>(first, first + sizeof(value));
}

} // namespace regbackup_test
