/*
 * Puts one value into a text's first placeholder; "%d" counts only when no "%s" occurs anywhere.
 */
#include "framework/vidararid/EntryText.h"

std::wstring FillEntryText(const std::wstring& text, const std::wstring& value)
{
    std::wstring result = text;
    size_t at = result.find(L"%s");
    if (at == std::wstring::npos)
        at = result.find(L"%d");
    if (at != std::wstring::npos)
        result.replace(at, 2, value);
    return result;
}
