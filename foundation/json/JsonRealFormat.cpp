#include "foundation/json/JsonRealFormat.h"

#include "foundation/json/CRunTimeLocale.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace
{
constexpr std::wstring_view kDefaultFormat = L"%.*f";
constexpr std::wstring_view kFlagCharacters = L"-+ #0";
constexpr std::wstring_view kConversionLetters = L"aAdiuoxXeEfgGsS";
constexpr std::wstring_view kRealLetters = L"aAeEfgG";
// The widest real in fixed notation is 309 digits, a sign and a point; the
// precision and a width come on top.
constexpr size_t kRealBufferBase = 320;
constexpr size_t kRealBufferLimit = 1 << 20;

// One conversion of a printf format, by its indexes in the format.
struct Conversion
{
    size_t percent = std::wstring_view::npos; // npos: the format has none
    size_t letter = std::wstring_view::npos;
    bool hasPoint = false;
    bool starPrecision = false;
};

// The conversion that starts at format[percent] ("%%" is literal text, not one).
Conversion ReadConversion(std::wstring_view format, size_t percent)
{
    Conversion conversion;
    conversion.percent = percent;
    size_t at = percent + 1;
    while (at < format.size() && kFlagCharacters.find(format[at]) != std::wstring_view::npos)
        ++at;
    while (at < format.size() && format[at] >= L'0' && format[at] <= L'9')
        ++at;
    if (at < format.size() && format[at] == L'.')
    {
        conversion.hasPoint = true;
        ++at;
        if (at < format.size() && format[at] == L'*')
        {
            conversion.starPrecision = true;
            ++at;
        }
        while (at < format.size() && format[at] >= L'0' && format[at] <= L'9')
            ++at;
    }
    if (at < format.size() && format[at] == L'l')
        ++at;
    if (at < format.size())
        conversion.letter = at;
    return conversion;
}

std::vector<Conversion> Conversions(std::wstring_view format)
{
    std::vector<Conversion> conversions;
    for (size_t at = 0; at < format.size(); ++at)
    {
        if (format[at] != L'%')
            continue;
        if (at + 1 < format.size() && format[at + 1] == L'%')
        {
            ++at;
            continue;
        }
        conversions.push_back(ReadConversion(format, at));
        if (conversions.back().letter == std::wstring_view::npos)
            break;
        at = conversions.back().letter;
    }
    return conversions;
}

// The precision adjustment: a negative precision drops the "*" of ".*"; a
// format without any "." gets ".*" before its conversion letter.
std::wstring Adjusted(std::wstring_view format, int precision)
{
    std::wstring adjusted(format);
    if (precision < 0)
    {
        const size_t star = adjusted.find(L".*");
        if (star != std::wstring::npos)
            adjusted.erase(star + 1, 1);
    }
    if (adjusted.find(L'.') == std::wstring::npos)
    {
        const std::vector<Conversion> conversions = Conversions(adjusted);
        if (!conversions.empty() && conversions.front().letter != std::wstring_view::npos &&
            kConversionLetters.find(adjusted[conversions.front().letter]) != std::wstring_view::npos)
            adjusted.insert(conversions.front().letter, L".*");
    }
    return adjusted;
}

// Exactly one conversion, and one that takes a double: anything else would
// hand the C run-time arguments of the wrong type.
bool IsRealFormat(std::wstring_view format, bool& takesPrecision)
{
    const std::vector<Conversion> conversions = Conversions(format);
    if (conversions.size() != 1 || conversions.front().letter == std::wstring_view::npos)
        return false;
    takesPrecision = conversions.front().starPrecision;
    return kRealLetters.find(format[conversions.front().letter]) != std::wstring_view::npos;
}
} // namespace

JsonRealFormat::JsonRealFormat(std::wstring_view format, int precision)
    : m_format(Adjusted(format, precision)), m_precision(precision)
{
    if (IsRealFormat(m_format, m_takesPrecision))
        return;
    CrashHandlerTraceW(TraceLevel::kError, L"JSON: number format \"%ls\" is not one real conversion; using %ls",
                       m_format.c_str(), kDefaultFormat.data());
    m_format = Adjusted(kDefaultFormat, precision);
    IsRealFormat(m_format, m_takesPrecision);
}

void JsonRealFormat::Append(std::wstring& out, double number) const
{
    // Formatted in the C locale object: the decimal point is "." whatever the
    // process locale is, and the process locale is never switched.
    const _locale_t locale = CRunTimeCLocale();
    size_t size = kRealBufferBase + static_cast<size_t>(m_precision > 0 ? m_precision : 0);
    std::vector<wchar_t> buffer;
    while (size <= kRealBufferLimit)
    {
        buffer.assign(size, L'\0');
        const int written = m_takesPrecision
                                ? _snwprintf_l(buffer.data(), size, m_format.c_str(), locale, m_precision, number)
                                : _snwprintf_l(buffer.data(), size, m_format.c_str(), locale, number);
        if (written >= 0 && static_cast<size_t>(written) < size)
        {
            out.append(buffer.data(), static_cast<size_t>(written));
            return;
        }
        size *= 2;
    }
    CrashHandlerTraceW(TraceLevel::kError, L"JSON: real %g does not fit %ls; written as null", number,
                       m_format.c_str());
    out += L"null";
}
