/*
 * Splits a directory text at its backslashes, drops or resolves the dot segments on a stack of
 * kept segments, and joins the rest again. The leading and trailing backslashes are noted first
 * and put back at the end.
 */
#include "foundation/paths/PathCanonical.h"

#include <string>
#include <vector>

namespace KvOSAL
{
KvString CanonicalizeDirectoryText(const KvString& directory)
{
    const std::wstring text(directory.GetString(), directory.GetLength());
    const bool rooted = !text.empty() && text.front() == L'\\';
    const bool trailing = text.size() > 1 && text.back() == L'\\';
    const size_t first = rooted ? 1 : 0;
    const size_t end = trailing ? text.size() - 1 : text.size();

    std::vector<std::wstring> kept;
    size_t start = first;
    while (start <= end && first < end)
    {
        size_t stop = text.find(L'\\', start);
        if (stop == std::wstring::npos || stop > end)
            stop = end;
        const std::wstring segment = text.substr(start, stop - start);
        if (segment == L"..")
        {
            // "a\..\..\b" becomes "..\b", while the rooted "\..\b" becomes "\b".
            if (!kept.empty() && kept.back() != L"..")
                kept.pop_back();
            else if (!rooted)
                kept.push_back(segment);
        }
        else if (segment != L".")
        {
            // Empty segments are kept too, so "a\\b" keeps both backslashes.
            kept.push_back(segment);
        }
        start = stop + 1;
    }

    std::wstring result = rooted ? L"\\" : L"";
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i > 0)
            result += L'\\';
        result += kept[i];
    }
    // Without the test for kept segments, "a\..\" would become "\", the root, instead of an empty
    // text.
    if (trailing && !kept.empty())
        result += L'\\';
    return KvString(result.c_str());
}
} // namespace KvOSAL
