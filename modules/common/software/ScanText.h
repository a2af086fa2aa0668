#pragma once
// Small text steps of the registry scan: upper-casing, trimming character sets
// and replacing every occurrence, on std::wstring.
#include <string>

namespace software
{
// Upper-cased by the platform (all letters, not only A-Z).
[[nodiscard]] std::wstring Upper(std::wstring text);
// Without the characters of the set at both ends.
[[nodiscard]] std::wstring TrimSet(const std::wstring& text, const wchar_t* set);
[[nodiscard]] inline std::wstring TrimBlanks(const std::wstring& text)
{
    return TrimSet(text, L" ");
}
// Every occurrence of from replaced by to, left to right; the text inserted is not searched again.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);
} // namespace software
