#include "modules/common/regbackup/RegExportLines.h"

#include "modules/common/regtools/RegistryAccess.h"

#include <cstdint>
#include <cstring>

namespace regscrub
{
namespace
{
// A hex form line ends near column 80: the budget is what the line may still
// take, and a byte with its comma takes 3.
constexpr uint32_t kFirstLineBudget = 79;
constexpr uint32_t kContinuationBudget = 77;
constexpr uint32_t kByteChars = 3;
constexpr wchar_t kLineEnd[] = L"\r\n";
constexpr wchar_t kContinuation[] = L"\\\r\n  ";
constexpr wchar_t kHexDigits[] = L"0123456789abcdef";

std::wstring Escaped(const wchar_t* text, size_t length)
{
    std::wstring escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == L'\\' || text[i] == L'"')
        {
            escaped += L'\\';
        }
        escaped += text[i];
    }
    return escaped;
}

std::wstring NamePart(const wchar_t* name)
{
    if (!name || !*name)
    {
        return L"@";
    }
    // Never cut: a shorter name would restore as another value.
    return L"\"" + Escaped(name, wcslen(name)) + L"\"";
}

size_t CodeUnits(size_t size)
{
    return size / sizeof(wchar_t);
}

wchar_t CodeUnit(const BYTE* data, size_t index)
{
    wchar_t unit = 0;
    memcpy(&unit, data + index * sizeof(wchar_t), sizeof(unit));
    return unit;
}

// The text of REG_SZ data when a quoted string reads back as the same bytes:
// whole code units ending in the only zero, no line break or other control
// character (a line break would end the line), and short enough not to be cut.
bool PlainString(const BYTE* data, size_t size, std::wstring& escaped)
{
    if (size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0)
    {
        return false;
    }
    const size_t length = CodeUnits(size) - 1;
    std::wstring text(length, L'\0');
    memcpy(text.data(), data, length * sizeof(wchar_t));
    if (CodeUnit(data, length) != 0)
    {
        return false;
    }
    for (const wchar_t unit : text)
    {
        if (unit < L' ' && unit != L'\t')
        {
            return false;
        }
    }
    escaped = Escaped(text.c_str(), text.size());
    return escaped.size() <= kEscapeCut;
}

// Comment texts are for the reader only: cut, and no control character may
// break the line.
std::wstring CommentText(std::wstring text)
{
    if (text.size() > kEscapeCut)
    {
        text.resize(kEscapeCut);
    }
    for (wchar_t& unit : text)
    {
        if (unit < L' ')
        {
            unit = L'.';
        }
    }
    return text;
}

std::wstring ExpandComment(const BYTE* data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i < CodeUnits(size) && CodeUnit(data, i) != 0; ++i)
    {
        text += CodeUnit(data, i);
    }
    return L"; expand: \"" + CommentText(Escaped(text.c_str(), text.size())) + L"\"" + kLineEnd;
}

std::wstring MultiComment(const BYTE* data, size_t size)
{
    std::wstring joined;
    for (size_t i = 0; i < CodeUnits(size); ++i)
    {
        const wchar_t unit = CodeUnit(data, i);
        if (unit == 0)
        {
            joined += L"; ";
        }
        else
        {
            joined += unit < L' ' ? L'.' : unit;
        }
    }
    return L"; multi: \"" + joined + L"\"" + kLineEnd;
}

std::wstring TypeInHex(DWORD type)
{
    wchar_t text[16] = {};
    swprintf(text, std::size(text), L"%x", static_cast<unsigned>(type));
    return text;
}

void HexForm(const std::wstring& namePart, DWORD type, const BYTE* data, size_t size,
             const std::function<void(const std::wstring&)>& sink)
{
    std::wstring line =
        namePart + L"=" + (type == REG_BINARY ? std::wstring(L"hex:") : L"hex(" + TypeInHex(type) + L"):");
    // Unsigned on purpose: a prefix longer than the first line's budget
    // leaves a huge budget, and such a line is never wrapped.
    uint32_t budget = kFirstLineBudget - static_cast<uint32_t>(line.size());
    for (size_t i = 0; i < size; ++i)
    {
        line += kHexDigits[data[i] >> 4];
        line += kHexDigits[data[i] & 0xF];
        const bool more = i + 1 < size;
        if (!more)
        {
            break;
        }
        line += L',';
        budget -= kByteChars;
        if (budget < kByteChars)
        {
            line += kContinuation;
            sink(line);
            line.clear();
            budget = kContinuationBudget;
        }
    }
    line += kLineEnd;
    sink(line);
}
} // namespace

std::wstring SectionName(HKEY root, const wchar_t* key)
{
    std::wstring name = regtools::GetHKeyName(root);
    if (key && *key)
    {
        name += L'\\';
        name += key;
    }
    return name;
}

void ValueLines(const wchar_t* name, const BYTE* data, size_t size, DWORD type,
                const std::function<void(const std::wstring&)>& sink)
{
    if (!data)
    {
        size = 0;
    }
    const std::wstring namePart = NamePart(name);
    switch (type)
    {
    case REG_SZ: {
        std::wstring escaped;
        if (PlainString(data, size, escaped))
        {
            sink(namePart + L"=\"" + escaped + L"\"" + kLineEnd);
            return;
        }
        break;
    }
    case REG_DWORD:
        // Only four bytes read back as "dword:"; other sizes keep their bytes.
        if (size == sizeof(DWORD))
        {
            DWORD value = 0;
            memcpy(&value, data, sizeof(value));
            wchar_t digits[16] = {};
            swprintf(digits, std::size(digits), L"%08x", static_cast<unsigned>(value));
            sink(namePart + L"=dword:" + digits + kLineEnd);
            return;
        }
        break;
    case REG_EXPAND_SZ:
        sink(ExpandComment(data, size));
        break;
    case REG_MULTI_SZ:
        sink(MultiComment(data, size));
        break;
    default:
        break;
    }
    HexForm(namePart, type, data, size, sink);
}

} // namespace regscrub
