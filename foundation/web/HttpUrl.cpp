#include "foundation/web/HttpUrl.h"

#include <windows.h>

#include <cwchar>

namespace HttpUrl
{
namespace
{
constexpr std::wstring_view kHttps = L"https://";
constexpr std::wstring_view kHttp = L"http://";

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // The search resumes behind the inserted text, so the loop ends even when the replacement
    // contains the searched text. With an empty replacement it resumes at the same place and
    // catches text joined by the removal.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

std::wstring HttpToHttps(std::wstring url)
{
    ReplaceAll(url, kHttp, kHttps);
    return url;
}

std::wstring ForceHttps(std::wstring url, const std::wstring& redirectPrefix)
{
    if (url.find(kHttps) == std::wstring::npos && url.find(kHttp) == std::wstring::npos && !redirectPrefix.empty())
        url = std::wstring(kHttps) + redirectPrefix + url;
    if (url.find(kHttps) == std::wstring::npos)
        url = HttpToHttps(std::move(url));
    return url;
}

bool ServerOf(const std::wstring& url, std::wstring& server)
{
    const size_t scheme = url.find(L"://");
    if (scheme == std::wstring::npos || scheme == 0)
        return false;
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of(L"/?", start);
    server = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    return true;
}

std::wstring GetObjectPath(const std::wstring& url, const std::wstring& server)
{
    std::wstring rest = url;
    if (StartsWith(rest, kHttps))
        rest.erase(0, kHttps.size());
    else if (StartsWith(rest, kHttp))
        rest.erase(0, kHttp.size());
    while (StartsWith(rest, L":"))
        rest.erase(0, 1);
    while (StartsWith(rest, L"//"))
        rest.erase(0, 2);
    // A server that does not match here stays in the path.
    if (!server.empty() && StartsWith(rest, server))
        rest.erase(0, server.size());
    // A URL may come from a service's answer: a line break in it must not end the request line.
    std::wstring path;
    for (const wchar_t character : rest)
    {
        constexpr wchar_t kDelete = 0x7F;
        if (character >= L' ' && character != kDelete)
        {
            path += character;
            continue;
        }
        wchar_t escaped[4] = {};
        // Only values up to 0x7F come here, so "%", two digits and the terminator fill the four
        // places exactly: a line feed becomes "%0A".
        swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(character));
        path += escaped;
    }
    return path;
}

bool EqualsNoCase(const std::wstring& left, const std::wstring& right)
{
    // Ordinal comparison ignores the user's locale; a failed call returns 0 and so counts as
    // unequal.
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::wstring DownloadFileName(const std::wstring& url)
{
    std::wstring path = url.substr(0, url.find_first_of(L"?#"));
    std::wstring name = path.substr(path.find_last_of(L'/') == std::wstring::npos ? 0 : path.find_last_of(L'/') + 1);
    // The name must stay one file inside the download folder.
    ReplaceAll(name, L"\\", L"");
    // Must follow the removal of backslashes: ".\." has no ".." until its backslash is gone.
    ReplaceAll(name, L"..", L"");
    return name;
}
} // namespace HttpUrl
