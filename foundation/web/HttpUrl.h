#pragma once
// How the HTTP communicator reads and rewrites URLs. Ports written in a URL
// are not read: the server text runs to the first "/" or "?".
#include <string>

namespace HttpUrl
{
// A URL without scheme gets "https://" and the redirect prefix (the server of
// the request that redirected) in front; then, unless it already holds
// "https://", every "http://" becomes "https://".
std::wstring ForceHttps(std::wstring url, const std::wstring& redirectPrefix);

// The text after the first "://" up to the next "/" or "?"; false when there
// is no "://" or it starts the URL.
bool ServerOf(const std::wstring& url, std::wstring& server);

// What follows the scheme, stray ":" and "//" and the server: "/path?query",
// its control characters percent-encoded ("%0D%0A").
std::wstring GetObjectPath(const std::wstring& url, const std::wstring& server);

// Every "http://" made "https://".
std::wstring HttpToHttps(std::wstring url);

bool EqualsNoCase(const std::wstring& left, const std::wstring& right);

// The file name a download takes from its URL: the last path segment without
// query and fragment, with backslashes and ".." removed. Empty when nothing is left.
std::wstring DownloadFileName(const std::wstring& url);
} // namespace HttpUrl
