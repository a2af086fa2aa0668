/*
 * Lists the sub-keys and values of registry keys the caller has opened, and turns raw value data
 * into texts or numbers. ForEachValue and ReadText fill a RegistryValue with the stored bytes;
 * Texts cuts these at their zeros, and Count goes through Texts when the number is written as
 * text. Failures give an empty or shorter result, not an error code, and the key stays the
 * caller's to close.
 */
#include "modules/appremover/engine/RegistryWalk.h"

#include <cwchar>
#include <cwctype>

namespace appremover
{
namespace
{
constexpr DWORD kKeyNameCapacity = 256;
constexpr size_t kCountBytes = sizeof(uint64_t);

std::wstring_view WideData(const std::vector<BYTE>& data)
{
    // The division drops an odd last byte: 7 bytes give 3 characters. The view points into data
    // and ends with it.
    return {reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t)};
}

std::optional<uint64_t> NumberInText(const std::wstring& text)
{
    size_t start = 0;
    while (start < text.size() && iswspace(text[start]))
        ++start;
    // A sign is refused here because wcstoull would take "-1" and wrap it to a huge number.
    if (start == text.size() || !iswdigit(text[start]))
        return std::nullopt;
    wchar_t* end = nullptr;
    const uint64_t number = wcstoull(text.c_str() + start, &end, 10);
    return number;
}
} // namespace

std::vector<std::wstring> SubKeyNames(HKEY key)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index)
    {
        wchar_t name[kKeyNameCapacity + 1] = {};
        // The call overwrites length with the name's own length, so the full capacity is set again
        // each round.
        DWORD length = kKeyNameCapacity + 1;
        const LONG result = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long is passed over; any other failure (the key deleted
        // meanwhile) ends the list, which would otherwise never end.
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::wstring> RegistryValue::Texts() const
{
    std::vector<std::wstring> texts;
    if (!IsText())
        return texts;
    const std::wstring_view all = WideData(data);
    for (size_t start = 0; start < all.size();)
    {
        size_t end = all.find(L'\0', start);
        if (end == std::wstring_view::npos)
            end = all.size();
        // An empty piece is skipped without ending a REG_MULTI_SZ: "a", "", "b" gives "a" and "b".
        if (end > start)
            texts.emplace_back(all.substr(start, end - start));
        // A single text ends at its first zero, whatever the data holds after it.
        if (type != REG_MULTI_SZ)
            break;
        start = end + 1;
    }
    return texts;
}

std::optional<uint64_t> RegistryValue::Count() const
{
    switch (type)
    {
    case REG_DWORD:
    case REG_QWORD:
    case REG_BINARY: {
        if (data.empty() || data.size() > kCountBytes)
            return std::nullopt;
        uint64_t number = 0;
        // Runs from the last byte to the first, as the low byte is stored first: 2C 01 gives 1,
        // then 1 * 256 + 44 = 300.
        for (size_t index = data.size(); index > 0; --index)
            number = (number << 8) | data[index - 1];
        return number;
    }
    case REG_SZ:
    case REG_EXPAND_SZ: {
        const std::vector<std::wstring> texts = Texts();
        return texts.empty() ? std::nullopt : NumberInText(texts.front());
    }
    default:
        return std::nullopt;
    }
}

void ForEachValue(HKEY key, const std::function<void(const RegistryValue& value)>& visit)
{
    DWORD values = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The longest name is reported without its closing zero, which RegEnumValueW also writes.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(longestData);
    // One value serves the whole walk, so visit must copy what it wants to keep.
    RegistryValue value;
    for (DWORD index = 0; index < values; ++index)
    {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type, data.data(), &bytes) !=
            ERROR_SUCCESS)
            continue;
        value.name.assign(name.data(), nameLength);
        // Only the first bytes belong to this value; the rest of the buffer may be left from a
        // longer one.
        value.data.assign(data.begin(), data.begin() + bytes);
        visit(value);
    }
}

std::wstring ReadText(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD bytes = 0;
    // The first call fetches just the type and size, so other types are turned away before any
    // data is read.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    RegistryValue value;
    value.type = type;
    value.data.resize(bytes);
    // A value that grew since the size was asked fails here and reads as empty.
    if (bytes > 0 && RegQueryValueExW(key, name, nullptr, &type, value.data.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.data.resize(bytes);
    const std::vector<std::wstring> texts = value.Texts();
    return texts.empty() ? std::wstring() : texts.front();
}
} // namespace appremover
