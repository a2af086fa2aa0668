/*
 * Turns the UTF-8 text of a style file into tables of colours, numbers, rectangles and whole
 * styles. ParseStyleFile widens the bytes and walks the lines, remembering which section it is in;
 * a key line goes to that section's table, or through ReadStyleLine into the current style. The
 * small parsers return an empty optional for text they can't read in full, which lets the callers
 * tell a bad value from a real zero. When a key of a table comes twice, the later readable value
 * wins.
 */
#include "outside/styler/StyleFile.h"

#include <cwchar>
#include <cwctype>

namespace
{
// Also drops the carriage return that splitting at line feeds leaves at the end of each line. Text
// of nothing but white space gives an empty string.
std::wstring Trim(const std::wstring& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminating zero is counted in the result.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::optional<long> ParseNumber(const std::wstring& text)
{
    const std::wstring trimmed = Trim(text);
    if (trimmed.empty())
        return std::nullopt;
    wchar_t* end = nullptr;
    // Base 0 lets the prefix choose the base: 0x25 is 37, and 010 is octal 8. The end check below
    // demands that the whole text was used, so 12px is refused rather than read as 12.
    const long value = std::wcstol(trimmed.c_str(), &end, 0);
    if (end == trimmed.c_str() || *end != L'\0')
        return std::nullopt;
    return value;
}

std::vector<std::wstring> SplitList(const std::wstring& text)
{
    // Empty parts are kept, so "1,,3" gives three parts and an empty text gives one.
    // ParseStyleRect counts on that to notice a missing number.
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (size_t comma = text.find(L',');; comma = text.find(L',', start))
    {
        parts.push_back(Trim(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

void ReadStyleLine(StyleEntry& style, const std::wstring& name, const std::wstring& value)
{
    if (name == L"font")
        style.font = value;
    else if (name == L"size")
    {
        // A number that doesn't parse leaves the value of an earlier line in place.
        if (const auto number = ParseNumber(value))
            style.size = static_cast<int>(*number);
    }
    else if (name == L"bold" || name == L"italic" || name == L"underline")
    {
        // The nested choice picks the one flag the name stands for. Storing 0 as false differs
        // from leaving the flag unset, which ApplyStyle relies on.
        if (const auto number = ParseNumber(value))
            (name == L"bold" ? style.bold : name == L"italic" ? style.italic : style.underline) = *number != 0;
    }
    else if (name == L"text")
        style.text = ParseStyleColor(value);
    else if (name == L"background")
    {
        // A colour line switches transparency off again, while "transparent" leaves an earlier
        // colour stored.
        style.transparent = value == L"transparent";
        if (!style.transparent)
            style.background = ParseStyleColor(value);
    }
    else if (name == L"format")
    {
        if (const auto number = ParseNumber(value))
            style.format = static_cast<UINT>(*number);
    }
    else if (name == L"margins")
        style.margins = ParseStyleRect(value);
    else if (name == L"image")
        style.image = ParseStyleRect(value);
    else if (name == L"drawmode")
        style.drawMode = static_cast<int>(ParseNumber(value).value_or(0));
    else if (name == L"insets")
        style.insets = ParseStyleRect(value).value_or(RECT{});
    else if (name == L"states")
    {
        // A second states line replaces the list instead of adding to it.
        style.states.clear();
        for (const std::wstring& part : SplitList(value))
        {
            if (const auto color = ParseStyleColor(part))
                style.states.push_back(*color);
        }
    }
    else if (name == L"options")
        style.options = value;
}
} // namespace

std::optional<COLORREF> ParseStyleColor(const std::wstring& text)
{
    const std::wstring trimmed = Trim(text);
    if (trimmed.size() != 7 || trimmed[0] != L'#')
        return std::nullopt;
    // wcstoul alone would accept a sign, blanks or a 0x prefix and stop at the first bad
    // character, so each of the six places is checked beforehand.
    for (size_t i = 1; i < trimmed.size(); ++i)
    {
        if (!std::iswxdigit(trimmed[i]))
            return std::nullopt;
    }
    // "#FF8000" reads as 0xFF8000, split into red 0xFF, green 0x80 and blue 0; RGB puts red
    // lowest, giving 0x000080FF.
    const unsigned long rgb = std::wcstoul(trimmed.c_str() + 1, nullptr, 16);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::optional<RECT> ParseStyleRect(const std::wstring& text)
{
    const std::vector<std::wstring> parts = SplitList(text);
    // One missing, extra or unreadable part refuses the whole rectangle. The order of the edges
    // isn't checked.
    if (parts.size() != 4)
        return std::nullopt;
    long values[4] = {};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto number = ParseNumber(parts[i]);
        if (!number)
            return std::nullopt;
        values[i] = *number;
    }
    return RECT{values[0], values[1], values[2], values[3]};
}

StyleFile ParseStyleFile(const std::string& bytes)
{
    StyleFile file;
    std::wstring text = Widen(bytes);
    // A byte order mark left in place would hide the bracket of a header on the first line.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    enum class Section
    {
        kNone,
        kColors,
        kInts,
        kRects,
        kStyle
    } section = Section::kNone;
    // Points into the styles map, whose elements don't move when others are added. It is set
    // exactly while the section is kStyle, which the switch below depends on.
    StyleEntry* style = nullptr;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        // For a last line without a line feed this lands one past the size and ends the loop.
        start = end + 1;
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            continue;
        // A lone "[" fails the second test, so a header has at least two characters and the
        // subtraction can't wrap.
        if (line.front() == L'[' && line.back() == L']')
        {
            const std::wstring header = Trim(line.substr(1, line.size() - 2));
            style = nullptr;
            // Under an unknown header the lines are dropped instead of landing in the section
            // before it.
            section = Section::kNone;
            if (header == L"colors")
                section = Section::kColors;
            else if (header == L"ints")
                section = Section::kInts;
            else if (header == L"rects" || header == L"insets")
                section = Section::kRects;
            else if (header.rfind(L"style ", 0) == 0 && !Trim(header.substr(6)).empty())
            {
                section = Section::kStyle;
                // A style named again continues the existing entry, so its lines add up.
                style = &file.styles[Trim(header.substr(6))];
            }
            continue;
        }
        // Only the first equals sign separates, so a value may contain more of them.
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        const std::wstring name = Trim(line.substr(0, equals));
        const std::wstring value = Trim(line.substr(equals + 1));
        switch (section)
        {
        case Section::kColors:
            if (const auto color = ParseStyleColor(value))
                file.colors[name] = *color;
            break;
        case Section::kInts:
            if (const auto number = ParseNumber(value))
                file.ints[name] = static_cast<int>(*number);
            break;
        case Section::kRects:
            if (const auto rect = ParseStyleRect(value))
                file.rects[name] = *rect;
            break;
        case Section::kStyle:
            ReadStyleLine(*style, name, value);
            break;
        case Section::kNone:
            break;
        }
    }
    return file;
}
