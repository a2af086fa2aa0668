/*
 * Converts between bytes and Base64 text through CryptoAPI. Both directions call the platform
 * twice, first without a buffer to learn the length and then to fill one of that size.
 */
#include "foundation/web/NorviCrypt.h"

#include <vector>

std::string CNorviCrypt::EncodeBASE64(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length))
    {
        ReportCryptError(GetLastError(), "EncodeBASE64");
        return {};
    }
    // The measuring call counts the terminating null, while the filling call sets length without
    // it, so the returned string ends at the last Base64 character.
    std::vector<char> text(length + 1);
    if (!CryptBinaryToStringA(data, size, kFlags, text.data(), &length))
    {
        ReportCryptError(GetLastError(), "EncodeBASE64");
        return {};
    }
    return std::string(text.data(), length);
}

namespace
{
bool DecodeAs(const std::string& text, DWORD format, std::string& bytes)
{
    const auto size = static_cast<DWORD>(text.size());
    DWORD length = 0;
    if (!CryptStringToBinaryA(text.data(), size, format, nullptr, &length, nullptr, nullptr))
        return false;
    bytes.assign(length, '\0');
    // No bytes is a valid result and needs no second call.
    if (length == 0)
        return true;
    if (!CryptStringToBinaryA(text.data(), size, format, reinterpret_cast<BYTE*>(bytes.data()), &length, nullptr,
                              nullptr))
        return false;
    bytes.resize(length);
    return true;
}
} // namespace

std::string CNorviCrypt::DecodeBASE64(const std::string& text)
{
    std::string bytes;
    // The second form is tried only when the first fails, so the error traced below comes from the
    // second attempt.
    if (DecodeAs(text, CRYPT_STRING_BASE64, bytes) || DecodeAs(text, CRYPT_STRING_BASE64X509CRLHEADER, bytes))
        return bytes;
    ReportCryptError(GetLastError(), "DecodeBASE64");
    return {};
}
