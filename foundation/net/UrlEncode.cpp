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

bool StaysAsItIs(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           (byte != 0 && strchr(kUnreservedMarks, byte) != nullptr);
}
} // namespace

bool UrlEncodeBuffer(const char* source, char* target, size_t targetSize)
{
    if (!target || targetSize == 0)
        return false;
    size_t written = 0;
    for (const char* at = source ? source : ""; *at; ++at)
    {
        const auto byte = static_cast<unsigned char>(*at);
        const size_t needed = byte == ' ' || StaysAsItIs(byte) ? 1 : 3;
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
    std::vector<char> target(narrow.size() * 3 + 3, 0);
    (void)UrlEncodeBuffer(narrow.c_str(), target.data(), target.size());
    return KvString(target.data());
}

KvString UrlEncodeCodeUnits(const KvString& text, bool keepAlphanumerics)
{
    std::wstring encoded;
    const wchar_t* at = text.GetString();
    for (int index = 0; index < text.GetLength(); ++index)
    {
        const wchar_t unit = at[index];
        if (keepAlphanumerics && IsCharAlphaNumericW(unit))
        {
            encoded += unit;
            continue;
        }
        wchar_t code[8] = {};
        swprintf(code, 8, L"%%%X", static_cast<unsigned>(unit));
        encoded += code;
    }
    return KvString(encoded.c_str());
}
