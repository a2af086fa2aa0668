#include "foundation/json/JsonScalar.h"

#include "foundation/json/CRunTimeLocale.h"
#include "foundation/json/JsonEscapes.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kUnicodeDigits = 4;

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

int DigitValue(wchar_t c, int base)
{
    int digit = -1;
    if (c >= L'0' && c <= L'9')
        digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
        digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
        digit = c - L'A' + 10;
    return digit < base ? digit : -1;
}

bool EnclosedIn(std::wstring_view text, wchar_t quote)
{
    return text.size() >= 2 && text.front() == quote && text.back() == quote;
}

int StoreQuoted(std::wstring_view text, JsonValue& value)
{
    std::wstring inside(text.substr(1, text.size() - 2));
    const int result = JsonUnescape(inside);
    if (result == kJsonTextComplete)
        value = KvString(inside.c_str());
    return result;
}

// The width code an integer read from text gets, by its range.
void StoreInteger(long long number, JsonValue& value)
{
    if (number >= SCHAR_MIN && number <= SCHAR_MAX)
        value = static_cast<signed char>(number);
    else if (number >= SHRT_MIN && number <= SHRT_MAX)
        value = static_cast<short>(number);
    else if (number >= INT_MIN && number <= INT_MAX)
        value = static_cast<int>(number);
    else
        value = number;
}

// The C run-time's signed 64-bit conversion (sign, digits, saturation, 0x
// prefix in base 16), done here so that a positive value beyond the signed
// range but within the unsigned one, as the writer puts out for unsigned
// 64-bit numbers, reads back unchanged instead of saturating.
int ParseInteger(std::wstring_view text, int base, JsonValue& value)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    // "0x" without a digit after it converts as the single digit 0.
    if (base == 16 && text.size() - at >= 3 && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X') &&
        DigitValue(text[at + 2], 16) >= 0)
        at += 2;
    const size_t firstDigit = at;
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; at < text.size(); ++at)
    {
        const int digit = DigitValue(text[at], base);
        if (digit < 0)
            break;
        if (magnitude > (ULLONG_MAX - digit) / base)
            overflow = true;
        else
            magnitude = magnitude * base + digit;
    }
    if (at == firstDigit || at != text.size())
        return kJsonTextIncomplete; // nothing converted, or text left over
    constexpr unsigned long long kSignedLimit = static_cast<unsigned long long>(LLONG_MAX);
    if (negative && (overflow || magnitude > kSignedLimit))
        StoreInteger(LLONG_MIN, value); // also exactly -2^63
    else if (negative)
        StoreInteger(-static_cast<long long>(magnitude), value);
    else if (overflow)
        value = ULLONG_MAX;
    else if (magnitude > kSignedLimit)
        value = magnitude;
    else
        StoreInteger(static_cast<long long>(magnitude), value);
    return kJsonTextComplete;
}

// The C run-time's real conversion in the C locale: a decimal point is "."
// whatever locale the process runs in.
int ParseReal(std::wstring_view text, JsonValue& value)
{
    // Numbers are ASCII; any other character stops the conversion as it would.
    std::string narrow(text.size(), '?');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] > 0 && text[i] < 0x80)
            narrow[i] = static_cast<char>(text[i]);
    char* end = nullptr;
    const double number = _strtod_l(narrow.c_str(), &end, CRunTimeCLocale());
    if (end == narrow.c_str() || end != narrow.c_str() + narrow.size())
        return kJsonTextIncomplete;
    // The 32-bit code records the range the number fits; the double keeps
    // every digit that was read.
    constexpr double kSmallestFloat = 1.1754943508222875e-38;
    constexpr double kLargestFloat = 3.4028234663852886e38;
    value.SetReal(number >= kSmallestFloat && number <= kLargestFloat ? VT_R4 : VT_R8, number);
    return kJsonTextComplete;
}
} // namespace

void JsonEscapeScanner::Reset()
{
    m_state = State::Plain;
    m_unicodeCount = 0;
    m_unicodeBad = false;
    m_malformed = false;
    m_text.clear();
}

void JsonEscapeScanner::Feed(wchar_t c)
{
    if (m_malformed)
        return; // the first bad escape decides
    switch (m_state)
    {
    case State::Plain:
        if (c == L'\\')
            m_state = State::AfterBackslash;
        else
            m_text += c;
        return;
    case State::AfterBackslash:
        m_state = State::Plain;
        if (c == L'"' || c == L'\\')
        {
            m_text += c;
        }
        else if (const wchar_t control = JsonEscapedCharacter(c))
        {
            m_text += control;
        }
        else if (c == L'/')
        {
            m_text += L"\\/";
        }
        else if (c == L'u')
        {
            m_text += L"\\u";
            m_state = State::Unicode;
            m_unicodeCount = 0;
            m_unicodeBad = false;
        }
        else
        {
            m_malformed = true;
        }
        return;
    case State::Unicode:
        // Too few characters after \u is incomplete even when one is not a
        // hexadecimal digit; the fourth decides.
        m_text += c;
        m_unicodeBad = m_unicodeBad || !IsHexDigit(c);
        if (++m_unicodeCount == kUnicodeDigits)
        {
            m_state = State::Plain;
            m_malformed = m_unicodeBad;
        }
        return;
    }
}

int JsonEscapeScanner::Status() const
{
    if (m_malformed)
        return kJsonTextMalformed;
    return m_state == State::Plain ? kJsonTextComplete : kJsonTextIncomplete;
}

int JsonUnescape(std::wstring& text)
{
    JsonEscapeScanner scanner;
    for (wchar_t c : text)
        scanner.Feed(c);
    const int result = scanner.Status();
    if (result == kJsonTextComplete)
        text = scanner.Text();
    return result;
}

int JsonParseScalar(std::wstring_view text, unsigned flags, JsonValue& value)
{
    if (text.empty())
        return kJsonTextIncomplete;
    if (text == L"true" || text == L"false")
    {
        value = text == L"true";
        return kJsonTextComplete;
    }
    if (text == L"null")
    {
        value.Clear();
        return kJsonTextComplete;
    }
    if (EnclosedIn(text, L'"'))
        return StoreQuoted(text, value);
    if ((flags & JsonFlags::kSingleQuotes) && EnclosedIn(text, L'\''))
        return StoreQuoted(text, value);
    if ((text.back() == L'"' || text.back() == L'\'') && text.front() != text.back())
        return kJsonTextIncomplete;

    // A fraction or an exponent makes a real, as in the JSON grammar, so "1e308"
    // reads as "1.0e308" does; an "E" of a hexadecimal integer is a digit.
    const std::wstring_view magnitude = (text[0] == L'+' || text[0] == L'-') ? text.substr(1) : text;
    const bool hexadecimal =
        magnitude.size() >= 2 && magnitude[0] == L'0' && (magnitude[1] == L'x' || magnitude[1] == L'X');
    if (text.find(L'.') != std::wstring_view::npos ||
        (!hexadecimal && text.find_first_of(L"eE") != std::wstring_view::npos))
        return ParseReal(text, value);
    if (text[0] == L'0' && text.size() > 1)
    {
        if (!(flags & (JsonFlags::kHexIntegers | JsonFlags::kLeadingZeros)))
            return kJsonTextMalformed;
        if (text[1] == L'x' || text[1] == L'X')
            return (flags & JsonFlags::kHexIntegers) ? ParseInteger(text, 16, value) : kJsonTextMalformed;
        if (!(flags & JsonFlags::kLeadingZeros) || text[1] < L'0' || text[1] > L'9')
            return kJsonTextMalformed;
    }
    return ParseInteger(text, 10, value);
}
