/*
 * Cuts out the text between two markers and picks the higher of two dotted versions. Versions are
 * compared as lists of numbers from VersionParts, not as characters, so "1.10" is higher than
 * "1.9".
 */
#include "foundation/text/TextUtilities.h"

#include <cwchar>
#include <string>
#include <vector>

namespace
{
std::vector<long long> VersionParts(const CString& version)
{
    std::vector<long long> parts;
    const std::wstring text(version.GetString(), static_cast<size_t>(version.GetLength()));
    for (size_t start = 0;;)
    {
        const size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        // Only the leading digits count, so "3beta" gives 3. An empty part gives 0, so "1.2."
        // becomes 1, 2, 0 and an empty text a single 0.
        parts.push_back(wcstoll(part.c_str(), nullptr, 10));
        if (dot == std::wstring::npos)
            return parts;
        start = dot + 1;
    }
}
} // namespace

CString TextBetween(const CString& text, const CString& startMarker, const CString& endMarker)
{
    const std::wstring whole(text.GetString(), static_cast<size_t>(text.GetLength()));
    const size_t start = whole.find(startMarker.GetString());
    const size_t end = whole.find(endMarker.GetString());
    if (start == std::wstring::npos || end == std::wstring::npos)
        return {};
    const size_t from = start + static_cast<size_t>(startMarker.GetLength());
    // An early end marker hides a later one: "a]b[c]" with "[" and "]" gives an empty text.
    if (end <= from)
        return {};
    return CString(whole.data() + from, static_cast<int>(end - from));
}

CString GetHigherVersion(const CString& a, const CString& b)
{
    const std::vector<long long> aParts = VersionParts(a);
    const std::vector<long long> bParts = VersionParts(b);
    for (size_t i = 0; i < aParts.size() && i < bParts.size(); ++i)
        if (aParts[i] != bParts[i])
            return aParts[i] > bParts[i] ? a : b;
    return bParts.size() > aParts.size() ? b : a;
}
