/*
 * Takes the port out of a URL by searching for the last colon between "://" and the first "/" or
 * "?". When no valid port is found, the URL comes back unchanged.
 */
#include "foundation/web/UrlPort.h"

#include <string>

CString SplitUrlPort(const CString& url, INTERNET_PORT& port)
{
    port = 0;
    std::wstring text = url.GetString();
    const size_t scheme = text.find(L"://");
    if (scheme == std::wstring::npos)
        return url;
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = text.find_first_of(L"/?", hostStart);
    const size_t serverEnd = hostEnd == std::wstring::npos ? text.size() : hostEnd;
    // A colon before hostStart is the scheme's own.
    const size_t colon = text.rfind(L':', serverEnd);
    if (colon == std::wstring::npos || colon < hostStart)
        return url;
    const std::wstring digits = text.substr(colon + 1, serverEnd - colon - 1);
    unsigned long value = 0;
    for (const wchar_t c : digits)
    {
        // Testing value before each further digit keeps it from overflowing.
        if (c < L'0' || c > L'9' || value > 65535)
            return url;
        value = value * 10 + (c - L'0');
    }
    if (digits.empty() || value == 0 || value > 65535)
        return url;
    port = static_cast<INTERNET_PORT>(value);
    text.erase(colon, serverEnd - colon);
    return CString(text.c_str());
}
