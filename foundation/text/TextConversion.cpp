/*
 * Converts between CString, UTF-8 and the ANSI code page. The public functions mostly go through
 * Encode and Decode, which ask Windows for the size first and then fill a string of exactly that
 * size. Empty input and failed conversions both come back as an empty result, so a caller cannot
 * tell them apart.
 */
#include "foundation/text/TextConversion.h"

#include <windows.h>

#include <climits>

namespace
{
std::string Encode(UINT codePage, const wchar_t* text, int length)
{
    // Windows would take a length of -1 as "read up to the terminator" and fails on 0, so neither
    // reaches it.
    if (length <= 0)
        return {};
    const int n = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string bytes(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text, length, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::wstring Decode(UINT codePage, const char* bytes, int length)
{
    if (!bytes || length <= 0)
        return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes, length, text.data(), n);
    return text;
}

CString ToCString(const std::wstring& text)
{
    return CString(text.data(), static_cast<int>(text.size()));
}
} // namespace

std::string TextToUtf8(const CString& text)
{
    return Encode(CP_UTF8, text.GetString(), text.GetLength());
}

std::string TextToUtf8(const wchar_t* text, size_t length)
{
    // The system call counts in int; a longer text is beyond any file this writes.
    if (length > static_cast<size_t>(INT_MAX))
        return {};
    return Encode(CP_UTF8, text, static_cast<int>(length));
}

CString TextToUtf8Chars(const CString& text)
{
    return BytesToAnsiChars(TextToUtf8(text));
}

CString BytesToAnsiChars(const std::string& bytes)
{
    // Each byte is converted on its own; each of the 256 answers is asked at
    // most once, not once a byte (a call costs about a microsecond under Wine).
    constexpr size_t kByteValues = 256;
    wchar_t table[kByteValues] = {};
    bool known[kByteValues] = {};
    std::wstring chars(bytes.size(), L'\0');
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        const auto value = static_cast<unsigned char>(bytes[at]);
        if (!known[value])
        {
            // A byte that the code page does not turn into one character keeps its own value, so
            // 0xE9 would become U+00E9. The result thus has exactly one character per byte.
            if (MultiByteToWideChar(CP_ACP, 0, &bytes[at], 1, &table[value], 1) != 1)
                table[value] = static_cast<wchar_t>(value);
            known[value] = true;
        }
        chars[at] = table[value];
    }
    return ToCString(chars);
}

std::string TextToAnsi(const CString& text, int count)
{
    // For a text of 4 characters, counts of -1 and 10 both give 4, and 0 gives an empty result.
    const int length = count < 0 || count > text.GetLength() ? text.GetLength() : count;
    return Encode(CP_ACP, text.GetString(), length);
}

CString Utf8ToText(const std::string& bytes)
{
    const int length = static_cast<int>(bytes.size());
    std::wstring text = Decode(CP_UTF8, bytes.data(), length);
    // Invalid bytes alone do not lead here, since they decode to replacement characters; only a
    // result without any character does.
    if (text.empty())
        text = Decode(CP_ACP, bytes.data(), length);
    return ToCString(text);
}

CString Utf8BytesToText(const char* bytes, int byteCount)
{
    return ToCString(Decode(CP_UTF8, bytes, byteCount));
}

void MakeUpperText(CString& text)
{
    std::wstring upper(text.GetString(), static_cast<size_t>(text.GetLength()));
    // The call works on a counted buffer, so a null character inside the text does not end the
    // conversion early.
    if (!upper.empty())
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    text = ToCString(upper);
}
