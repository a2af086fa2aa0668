/*
 * Turns text into its XML-escaped form and back. Escaping is one template over the character type,
 * so wide strings and byte strings share the single table in EntityOf, and the public functions
 * only fit their own string types to it. Unescaping is a separate forward scan: it copies
 * characters up to an ampersand, tries a numeric reference or the named entities there, and keeps
 * the ampersand when neither fits. Nothing is shared between calls.
 */
#include "foundation/xml/XmlText.h"

#include <cstring>
#include <cwctype>
#include <string_view>
#include <type_traits>

namespace
{
template <typename Char> void AppendAscii(std::basic_string<Char>& out, const char* ascii)
{
    for (; *ascii; ++ascii)
        out += static_cast<Char>(*ascii);
}

// What stands for a character in escaped text; null for a character kept as it is.
const char* EntityOf(unsigned c)
{
    switch (c)
    {
    case '&':
        return "&amp;";
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\'':
        return "&apos;";
    case '\t':
        return "&#9;";
    case '\v':
        return " ";
    default:
        return nullptr;
    }
}

// Runs of plain characters are appended whole: a written store is megabytes
// of them, and a character at a time made that a call per character.
template <typename Char> void AppendEscaped(std::basic_string<Char>& out, std::basic_string_view<Char> text)
{
    size_t plain = 0;
    for (size_t at = 0; at < text.size(); ++at)
    {
        using Unit = std::make_unsigned_t<Char>;
        // The unsigned unit keeps a byte such as 0xC3 at 195 instead of a sign-extended number.
        // That lies above every case in EntityOf, so UTF-8 sequences pass through unchanged.
        const char* entity = EntityOf(static_cast<Unit>(text[at]));
        if (!entity)
            continue;
        out.append(text.data() + plain, at - plain);
        AppendAscii(out, entity);
        // plain marks the first character not yet written. For "a<b" the loop writes "a" and
        // "&lt;" and sets plain to 2, which leaves "b" for the append after the loop.
        plain = at + 1;
    }
    // Without this the text after the last entity would be lost. When nothing needed escaping,
    // plain is still 0 and this one call copies the whole text.
    out.append(text.data() + plain, text.size() - plain);
}

template <typename Char> std::basic_string<Char> Escape(std::basic_string_view<Char> text)
{
    std::basic_string<Char> out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

struct NamedEntity
{
    std::wstring_view text;
    wchar_t character;
};
// The order does not matter, as no entry is the beginning of another. The match counts case, so
// "&LT;" stays as it is.
constexpr NamedEntity kNamedEntities[] = {
    {L"&quot;", L'"'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}, {L"&apos;", L'\''},
};
// The highest Unicode code point. Because it is tested after every digit, the code never exceeds
// 0x10FFFFF before the test, so a long run of digits cannot overflow it.
constexpr unsigned long kCodeLimit = 0x10FFFF;

int DigitValue(wchar_t c, int base)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (base == 16 && c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (base == 16 && c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// The numeric reference at "&#" of text[at]; its length and character, or 0
// when it is not one: digits only up to ";", a lower-case "x" for hexadecimal.
size_t ReadNumericReference(std::wstring_view text, size_t at, wchar_t& character)
{
    size_t pos = at + 2;
    int base = 10;
    if (pos < text.size() && text[pos] == L'x')
    {
        base = 16;
        ++pos;
    }
    const size_t digitsStart = pos;
    unsigned long code = 0;
    for (; pos < text.size() && text[pos] != L';'; ++pos)
    {
        const int digit = DigitValue(text[pos], base);
        if (digit < 0)
            return 0;
        code = code * base + digit;
        if (code > kCodeLimit)
            return 0;
    }
    // Refuses a reference without its semicolon, one without digits ("&#;" or "&#x;") and one
    // whose code is zero ("&#0;").
    if (pos >= text.size() || pos == digitsStart || code == 0)
        return 0;
    character = static_cast<wchar_t>(code % 65536);
    // Counts from the ampersand through the semicolon: for "&#65;" at 0, pos stops at 4 and the
    // length is 5.
    return pos + 1 - at;
}
} // namespace

void AppendXmlEscaped(std::wstring& out, std::wstring_view text)
{
    AppendEscaped(out, text);
}

CString XmlEscape(const CString& text)
{
    const std::wstring out = Escape(std::wstring_view(text.GetString(), text.GetLength()));
    return CString(out.data(), static_cast<int>(out.size()));
}

std::string XmlEscapeBytes(const std::string& bytes)
{
    return Escape(std::string_view(bytes));
}

CString XmlUnescape(const CString& text)
{
    const std::wstring_view in(text.GetString(), text.GetLength());
    std::wstring out;
    // Enough for the whole result, since each reference is longer than the one character it
    // becomes.
    out.reserve(in.size());
    for (size_t at = 0; at < in.size();)
    {
        if (in[at] != L'&')
        {
            out += in[at++];
            continue;
        }
        size_t length = 0;
        wchar_t character = 0;
        if (at + 1 < in.size() && in[at + 1] == L'#')
            length = ReadNumericReference(in, at, character);
        else
            for (const NamedEntity& entity : kNamedEntities)
                if (in.substr(at, entity.text.size()) == entity.text)
                {
                    length = entity.text.size();
                    character = entity.character;
                    break;
                }
        // Only the ampersand is copied and the scan goes on right behind it, so "&&lt;" gives
        // "&<".
        if (length == 0)
        {
            out += in[at++];
            continue;
        }
        out += character;
        // Steps over the whole reference in the input, so "&amp;lt;" ends as "&lt;" and not as
        // "<".
        at += length;
    }
    return CString(out.data(), static_cast<int>(out.size()));
}
