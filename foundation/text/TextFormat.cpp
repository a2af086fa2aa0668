/*
 * Fills printf-style texts from a list of typed arguments, checking each conversion before the C
 * run-time sees it. FormatLocalizedText copies literal stretches, has ParseConversion split off
 * one conversion at a time, compares KindOf with the next argument's kind and lets FormatOne
 * format that piece alone. The first mismatch ends the work through Refuse, which returns the
 * untouched format. KeyWithArguments is independent of this and simply lists the arguments after a
 * key.
 */
#include "foundation/text/TextFormat.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cwchar>
#include <cwctype>
#include <optional>

namespace
{
// Wider fields would only make a text the size of the memory.
constexpr int kMaxFieldDigits = 3;

enum class Width
{
    Normal,
    Short,
    Long,
    Long64
};

struct Conversion
{
    size_t end = 0; // index just after the conversion character
    Width width = Width::Normal;
    wchar_t type = 0;
};

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Skips at most kMaxFieldDigits digits; false when there are more.
bool SkipField(const wchar_t* text, size_t& at)
{
    int digits = 0;
    while (IsDigit(text[at]))
    {
        if (++digits > kMaxFieldDigits)
            return false;
        ++at;
    }
    return true;
}

// Parses the conversion that starts with the '%' at start; nothing when it is not accepted.
std::optional<Conversion> ParseConversion(const wchar_t* text, size_t start)
{
    size_t at = start + 1;
    // The test for 0 comes first because wcschr also finds the terminator of its set, which would
    // carry the scan past the end of the text. Zeros count as flags and not as field digits.
    while (text[at] != 0 && wcschr(L"-+ #0", text[at]) != nullptr)
        ++at;
    if (!SkipField(text, at))
        return std::nullopt;
    if (text[at] == L'.')
    {
        ++at;
        if (!SkipField(text, at))
            return std::nullopt;
    }
    Conversion conversion;
    // "ll" has to be tried before "l"; otherwise "%lld" would be read as a long conversion of type
    // "l".
    if (wcsncmp(text + at, L"I64", 3) == 0)
    {
        conversion.width = Width::Long64;
        at += 3;
    }
    else if (wcsncmp(text + at, L"ll", 2) == 0)
    {
        conversion.width = Width::Long64;
        at += 2;
    }
    else if (text[at] == L'l')
    {
        conversion.width = Width::Long;
        ++at;
    }
    else if (text[at] == L'h')
    {
        conversion.width = Width::Short;
        ++at;
    }
    // Whatever follows is taken as the type, without judging it: "%*d" gives "*" and "%1$s" gives
    // "$", both of which KindOf turns down.
    conversion.type = text[at];
    if (conversion.type == 0)
        return std::nullopt;
    conversion.end = at + 1;
    return conversion;
}

std::optional<TextArgument::Kind> KindOf(const Conversion& conversion)
{
    // The type must not be 0, which wcschr would find in every set; ParseConversion has already
    // ruled that out.
    if (wcschr(L"diuxXoc", conversion.type) != nullptr)
        return TextArgument::Kind::Integer;
    if (wcschr(L"eEfgGaA", conversion.type) != nullptr && conversion.width != Width::Short &&
        conversion.width != Width::Long64)
        return TextArgument::Kind::Real;
    // Wide functions read %s as a wide text; %hs would read narrow characters.
    if (conversion.type == L's' && (conversion.width == Width::Normal || conversion.width == Width::Long))
        return TextArgument::Kind::Text;
    return std::nullopt;
}

KvString FormatOne(const KvString& formatPart, const Conversion& conversion, const TextArgument& argument)
{
    KvString piece;
    switch (argument.GetKind())
    {
    case TextArgument::Kind::Integer:
        // The argument passed must have the size the conversion reads: 64 bits for I64 and ll,
        // otherwise 32, as long is 32 bits on Windows too. A larger value is cut, so 4294967297
        // shows as 1 with %d.
        if (conversion.width == Width::Long64)
            piece.Format(formatPart.GetString(), argument.GetInteger());
        else
            piece.Format(formatPart.GetString(), static_cast<int>(argument.GetInteger()));
        break;
    case TextArgument::Kind::Real:
        piece.Format(formatPart.GetString(), argument.GetReal());
        break;
    case TextArgument::Kind::Text:
        piece.Format(formatPart.GetString(), argument.GetText());
        break;
    }
    return piece;
}

KvString Refuse(const KvString& format, size_t argumentCount)
{
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR: the text \"%s\" does not fit its %d argument(s): shown unformatted",
                       format.GetString(), static_cast<int>(argumentCount));
    return format;
}
} // namespace

// literalStart marks the first character not yet copied. With "%d of %d" and {3, 7}, the first
// conversion ends at 2 and adds "3"; at index 6 the four characters " of " are copied and "7"
// follows. Pieces already built are dropped when a later conversion is refused.
KvString FormatLocalizedText(const KvString& format, std::initializer_list<TextArgument> arguments)
{
    const wchar_t* text = format.GetString();
    const size_t length = static_cast<size_t>(format.GetLength());
    const TextArgument* next = arguments.begin();
    KvString result;
    size_t literalStart = 0;
    for (size_t at = 0; at < length; ++at)
    {
        if (text[at] != L'%')
            continue;
        result += format.Mid(static_cast<int>(literalStart), static_cast<int>(at - literalStart));
        if (text[at + 1] == L'%')
        {
            result += L"%";
            // Both positions move past the second sign, so it cannot start a conversion of its
            // own.
            literalStart = ++at + 1;
            continue;
        }
        const std::optional<Conversion> conversion = ParseConversion(text, at);
        // The end of the list is tested before next is read. A conversion that is not accepted has
        // no kind, and an empty optional equals no kind, so it is refused here as well.
        if (!conversion || next == arguments.end() || KindOf(*conversion) != next->GetKind())
            return Refuse(format, arguments.size());
        const KvString formatPart = format.Mid(static_cast<int>(at), static_cast<int>(conversion->end - at));
        result += FormatOne(formatPart, *conversion, *next++);
        // One less than the end, because the loop's own step adds it back.
        at = conversion->end - 1;
        literalStart = conversion->end;
    }
    result += format.MidToEnd(static_cast<int>(literalStart));
    return result;
}

std::wstring KeyWithArguments(const wchar_t* key, std::initializer_list<TextArgument> arguments)
{
    std::wstring line = key != nullptr ? key : L"";
    for (const TextArgument& argument : arguments)
    {
        line += L' ';
        switch (argument.GetKind())
        {
        case TextArgument::Kind::Integer:
            line += std::to_wstring(argument.GetInteger());
            break;
        case TextArgument::Kind::Real:
            // Reals are written with six decimals, so 2.5 appears as "2.500000".
            line += std::to_wstring(argument.GetReal());
            break;
        case TextArgument::Kind::Text:
            line += argument.GetText();
            break;
        }
    }
    return line;
}
