/*
 * Repairs link texts and checks or encodes addresses before they are used. RedecodeLinkText
 * returns its input unchanged whenever a step fails, so a caller always gets a usable text.
 * HttpsHostOf answers every doubt with an empty string, and IsEmbeddablePage relies on that when
 * it compares two hosts. OneArgumentAddress only encodes; it does not judge the address.
 */
#include "cockpit/rules/LinkRules.h"

#include "foundation/net/AddressLength.h"

#include <windows.h>

namespace cockpit
{
namespace
{
// The length of the UTF-8 sequence starting at text[index], 0 when it is not a valid one.
size_t SequenceLength(const std::string& text, size_t index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass the end of Unicode.
    // Overlong forms behind E0 or F0 get through here, but the strict conversion in
    // RedecodeLinkText refuses them.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (index + length > text.size())
        return 0;
    for (size_t next = 1; next < length; ++next)
    {
        if ((static_cast<unsigned char>(text[index + next]) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}
} // namespace

std::wstring RedecodeLinkText(const std::wstring& text)
{
    if (text.empty())
        return text;
    BOOL lossy = FALSE;
    // The sizing call also reports whether a character has no place in the code page. Such a text
    // cannot be turned back into its bytes, so it is left alone.
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return text;
    std::string narrowed(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), narrowed.data(), bytes, nullptr,
                        nullptr);
    // On code page 1252 the two characters "Ã©" narrow to C3 A9, which decodes to "é". A correct
    // "é" narrows to the single byte E9, which lacks its two following bytes, so the text stays.
    bool multiByte = false;
    for (size_t index = 0; index < narrowed.size();)
    {
        const size_t length = SequenceLength(narrowed, index);
        if (length == 0)
            return text;
        multiByte = multiByte || length > 1;
        index += length;
    }
    // Pure ASCII reads the same both ways, so there is nothing to decode.
    if (!multiByte)
        return text;
    const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrowed.data(),
                                          static_cast<int>(narrowed.size()), nullptr, 0);
    if (chars <= 0)
        return text;
    std::wstring decoded(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, narrowed.data(), static_cast<int>(narrowed.size()),
                        decoded.data(), chars);
    return decoded;
}

std::wstring HttpsHostOf(const std::wstring& address)
{
    constexpr wchar_t kScheme[] = L"https://";
    constexpr size_t kSchemeLength = sizeof(kScheme) / sizeof(kScheme[0]) - 1;
    if (address.size() <= kSchemeLength || _wcsnicmp(address.c_str(), kScheme, kSchemeLength) != 0)
        return {};
    // The whole address is searched, not just the host, so a blank in the path or query also
    // rejects it.
    for (const wchar_t c : address)
    {
        if (c <= L' ' || c == 0x7F)
            return {};
    }
    const size_t end = address.find_first_of(L"/?#\\", kSchemeLength);
    std::wstring host =
        address.substr(kSchemeLength, end == std::wstring::npos ? std::wstring::npos : end - kSchemeLength);
    const size_t colon = host.find(L':');
    if (colon != std::wstring::npos)
    {
        // Everything after the first colon must be digits: "host:443" gives "host", while "host:"
        // and "user:1@host" give nothing.
        const std::wstring port = host.substr(colon + 1);
        if (port.empty() || port.find_first_not_of(L"0123456789") != std::wstring::npos)
            return {};
        host.resize(colon);
    }
    if (host.empty() || host.front() == L'.' || host.back() == L'.')
        return {};
    for (wchar_t& c : host)
    {
        // Only ASCII letters are lowered, which lets callers compare hosts with a plain ==.
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        // Letters, digits, dots and hyphens only: no user part, no brackets, no percent escapes.
        if (!((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-'))
            return {};
    }
    return host;
}

bool IsEmbeddablePage(const std::wstring& address, const std::wstring& newsServiceUrl)
{
    if (!IsHandableAddressLength(address))
        return false;
    const std::wstring host = HttpsHostOf(address);
    // Without the empty test, two addresses that both fail would compare equal and pass. Ports and
    // paths play no part in the match.
    return !host.empty() && host == HttpsHostOf(newsServiceUrl);
}

std::wstring OneArgumentAddress(const std::wstring& address)
{
    constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";
    std::wstring encoded;
    encoded.reserve(address.size());
    for (const wchar_t c : address)
    {
        // The percent sign passes unchanged, so escapes already in the address are not encoded
        // twice.
        if (c > L' ' && c != L'"' && c != 0x7F)
        {
            encoded += c;
            continue;
        }
        // Two digits are enough, as every character that gets here is below 0x80: a blank becomes
        // %20 and a double quote %22.
        encoded += L'%';
        encoded += kHexDigits[(c >> 4) & 0xF];
        encoded += kHexDigits[c & 0xF];
    }
    return encoded;
}
} // namespace cockpit
