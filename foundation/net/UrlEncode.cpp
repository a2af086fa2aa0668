/*
 * Converts text to and from percent-encoded form. UrlDecode and UrlEncode turn the text into ANSI
 * bytes, size a target for the longest possible result and leave the byte work to UrlDecodeBuffer
 * and UrlEncodeBuffer, which also bound themselves by the target size. UrlEncodeComponent and
 * UrlEncodeCodeUnits append to a growing string instead, the first working on UTF-8 bytes, the
 * second on UTF-16 code units. Calls share nothing but the constant tables.
 */
#include "foundation/net/UrlEncode.h"

#include "foundation/text/TextConversion.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kUnreservedMarks[] = "-_.!~*'()";

// Zero needs its own test: strchr also finds the terminator of the list and would report it as a
// mark.
bool StaysAsItIs(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           (byte != 0 && strchr(kUnreservedMarks, byte) != nullptr);
}

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}
} // namespace

int HexPairValue(char high, char low)
{
    const int highValue = HexDigitValue(high);
    const int lowValue = HexDigitValue(low);
    // Both digits are checked before the sum, because a -1 inside it could pass for a value: "4"
    // and "G" would give 4 * 16 - 1 = 63. "4" and "1" give 65.
    return highValue < 0 || lowValue < 0 ? -1 : highValue * 16 + lowValue;
}

size_t UrlDecodeBuffer(const char* source, char* target, size_t targetSize)
{
    if (!target || targetSize == 0)
        return 0;
    size_t written = 0;
    // One byte stays reserved for the terminator, so a target of 4 bytes takes at most 3 decoded
    // ones.
    for (const char* at = source ? source : ""; *at && written + 1 < targetSize; ++at)
    {
        // The test of the first character after "%" comes before that of the second, so a "%" at
        // the end never reads past the terminator. "%4" becomes "?4": only the "%" is consumed.
        if (*at == '+')
            target[written++] = ' ';
        else if (*at != '%')
            target[written++] = *at;
        else if (at[1] && at[2] && HexPairValue(at[1], at[2]) >= 0)
        {
            target[written++] = static_cast<char>(HexPairValue(at[1], at[2]));
            // Skips the two digits; the loop's own step then passes the "%".
            at += 2;
        }
        else
            target[written++] = '?';
    }
    target[written] = 0;
    return written;
}

KvString UrlDecode(const KvString& text)
{
    const std::string narrow = TextToAnsi(CString(text.GetString(), text.GetLength()));
    // Decoding never lengthens the text, so the source size plus the terminator is never cut.
    std::vector<char> target(narrow.size() + 1, 0);
    const size_t length = UrlDecodeBuffer(narrow.c_str(), target.data(), target.size());
    // A decoded zero byte ends nothing: the whole result is read back.
    const int wide = MultiByteToWideChar(CP_ACP, 0, target.data(), static_cast<int>(length), nullptr, 0);
    std::wstring decoded(static_cast<size_t>(wide), L'\0');
    if (wide > 0)
        MultiByteToWideChar(CP_ACP, 0, target.data(), static_cast<int>(length), decoded.data(), wide);
    return KvString(decoded.data(), static_cast<int>(decoded.size()));
}

bool UrlEncodeBuffer(const char* source, char* target, size_t targetSize)
{
    if (!target || targetSize == 0)
        return false;
    size_t written = 0;
    for (const char* at = source ? source : ""; *at; ++at)
    {
        const auto byte = static_cast<unsigned char>(*at);
        const size_t needed = byte == ' ' || StaysAsItIs(byte) ? 1 : 3;
        // The comparison keeps a byte for the terminator, and an escape is tested as a whole, so a
        // cut result never ends inside one: "%41" needs a target of 4 bytes.
        if (written + needed >= targetSize)
        {
            target[written] = 0;
            return false;
        }
        if (byte == ' ')
            target[written++] = '+';
        else if (needed == 1)
            target[written++] = static_cast<char>(byte);
        else
        {
            target[written++] = '%';
            target[written++] = kHexDigits[byte >> 4];
            target[written++] = kHexDigits[byte & 15];
        }
    }
    target[written] = 0;
    return true;
}

KvString UrlEncode(const KvString& text)
{
    const std::string narrow = TextToAnsi(CString(text.GetString(), text.GetLength()));
    // The worst case is three bytes for each source byte plus the terminator; this size exceeds
    // it, so the result of the call can be ignored.
    std::vector<char> target(narrow.size() * 3 + 3, 0);
    (void)UrlEncodeBuffer(narrow.c_str(), target.data(), target.size());
    return KvString(target.data());
}

std::wstring UrlEncodeComponent(std::wstring_view text)
{
    const std::string bytes = TextToUtf8(text.data(), text.size());
    std::wstring encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char at : bytes)
    {
        const auto byte = static_cast<unsigned char>(at);
        // Narrower than StaysAsItIs: "!", "*", "'" and the parentheses are escaped here, and a
        // blank becomes "%20", not "+".
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                byte == '~';
        if (unreserved)
        {
            encoded += static_cast<wchar_t>(byte);
            continue;
        }
        // The high four bits come first: U+00E9 is the bytes C3 A9 and becomes "%C3%A9".
        encoded += L'%';
        encoded += static_cast<wchar_t>(kHexDigits[byte >> 4]);
        encoded += static_cast<wchar_t>(kHexDigits[byte & 15]);
    }
    return encoded;
}

KvString UrlEncodeCodeUnits(const KvString& text, bool keepAlphanumerics)
{
    std::wstring encoded;
    const wchar_t* at = text.GetString();
    for (int index = 0; index < text.GetLength(); ++index)
    {
        // Units are taken singly, so a surrogate pair gives two escapes: U+1F600 becomes
        // "%D83D%DE00".
        const wchar_t unit = at[index];
        if (keepAlphanumerics && IsCharAlphaNumericW(unit))
        {
            encoded += unit;
            continue;
        }
        // The longest escape is "%FFFF", five characters and the terminator.
        wchar_t code[8] = {};
        swprintf(code, 8, L"%%%X", static_cast<unsigned>(unit));
        encoded += code;
    }
    return KvString(encoded.c_str());
}
