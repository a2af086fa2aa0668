#include "foundation/net/UrlEscape.h"

#include <shlwapi.h>

#include <string>
#include <vector>

namespace
{
// The system reports a too-small buffer with E_POINTER and the size it needs;
// one more call with that size plus one is made.
template <typename Convert> KvString Converted(const KvString& text, Convert convert)
{
    DWORD size = static_cast<DWORD>(text.GetLength()) + 1;
    std::vector<wchar_t> buffer(size, 0);
    HRESULT result = convert(buffer.data(), &size);
    if (result == E_POINTER)
    {
        size += 1;
        buffer.assign(size, 0);
        result = convert(buffer.data(), &size);
    }
    return SUCCEEDED(result) ? KvString(buffer.data()) : KvString();
}
} // namespace

KvString UrlEscapeText(const KvString& text)
{
    if (text.IsEmpty())
        return {};
    return Converted(text, [&text](wchar_t* out, DWORD* size) {
        return UrlEscapeW(text.GetString(), out, size, URL_ESCAPE_SEGMENT_ONLY);
    });
}

KvString UrlUnescapeText(const KvString& text)
{
    // The system's signature takes a writable input; a private copy keeps
    // the shared buffer of the caller's text out of reach.
    std::wstring input(text.GetString(), text.GetLength());
    return Converted(text, [&input](wchar_t* out, DWORD* size) {
        return UrlUnescapeW(input.data(), out, size, URL_DONT_UNESCAPE_EXTRA_INFO);
    });
}
