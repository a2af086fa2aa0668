/*
 * Edits strings for the scan without keeping any state. Upper keeps the length, so positions found
 * in its result also fit the original text.
 */
#include "modules/common/software/ScanText.h"

#include <windows.h>

namespace software
{
std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::wstring TrimSet(const std::wstring& text, const wchar_t* set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    // An empty text is found at every position, so the loop below would not end.
    if (from.empty())
        return;
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
} // namespace software
