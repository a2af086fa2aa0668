/*
 * Builds text from a letter pattern and cuts text at a separator. The formatter scans once from
 * left to right, measures each run of a known letter and writes its value in chunks no wider than
 * WidestRun allows. Neither function keeps state between calls.
 */
#include "framework/module/DateTimeText.h"

#include <cwchar>

namespace
{
// The longest run each letter turns into one number; a longer run repeats it.
size_t WidestRun(wchar_t letter)
{
    switch (letter)
    {
    case L'Y':
        return 5;
    case L'f':
    case L'u':
        return 3;
    case L't':
        return 1;
    default:
        return 2;
    }
}

// The width is a minimum, padded with zeros, and never cuts: 2016 at width 2 is still "2016".
std::wstring Digits(long long value, size_t width)
{
    wchar_t text[32] = {};
    if (width > 1)
        swprintf(text, 32, L"%0*lld", static_cast<int>(width), value);
    else
        swprintf(text, 32, L"%lld", value);
    return text;
}
} // namespace

std::wstring FormatTimePattern(const std::wstring& pattern, const std::wstring& letters,
                               const std::vector<long long>& values)
{
    std::wstring result;
    for (size_t at = 0; at < pattern.size();)
    {
        const wchar_t letter = pattern[at];
        const size_t index = letters.find(letter);
        // The second test keeps a letter that has no value from reading past the end of values; it
        // is copied as text.
        if (index == std::wstring::npos || index >= values.size())
        {
            result += letter;
            ++at;
            continue;
        }
        size_t run = 1;
        while (at + run < pattern.size() && pattern[at + run] == letter)
            ++run;
        at += run;
        for (size_t left = run; left > 0;)
        {
            // A run of "hhh" at hour 9 is written as width 2, then width 1, giving "099".
            const size_t width = left < WidestRun(letter) ? left : WidestRun(letter);
            result += Digits(values[index], width);
            left -= width;
        }
    }
    return result;
}

std::vector<std::wstring> SplitText(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::wstring::npos; at = text.find(separator, start))
    {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // Empty text yields no pieces, so callers must check the size before indexing.
    if (start < text.size())
        pieces.push_back(text.substr(start));
    return pieces;
}
