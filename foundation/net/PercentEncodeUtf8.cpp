/*
 * Turns text into UTF-8 and builds the percent-encoded result byte by byte, so one character can
 * become several escapes.
 */
#include "foundation/net/PercentEncodeUtf8.h"

#include "foundation/text/TextConversion.h"

#include <string>

namespace
{
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}
} // namespace

KvString PercentEncodeUtf8(const KvString& text)
{
    const std::string bytes = TextToUtf8(text.GetString(), static_cast<size_t>(text.GetLength()));
    std::wstring encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char each : bytes)
    {
        // The cast keeps bytes above 127 from indexing the digit table with a negative value.
        const auto byte = static_cast<unsigned char>(each);
        if (IsUnreserved(byte))
        {
            encoded += static_cast<wchar_t>(byte);
            continue;
        }
        // High four bits first: é is C3 A9 in UTF-8 and becomes %C3%A9.
        encoded += L'%';
        encoded += static_cast<wchar_t>(kHexDigits[byte >> 4]);
        encoded += static_cast<wchar_t>(kHexDigits[byte & 15]);
    }
    return KvString(encoded.c_str(), static_cast<int>(encoded.size()));
}
