#include "foundation/registry/RegRead.h"

#include <algorithm>

namespace
{
// Room for the first read of a value: most texts and numbers a key holds fit.
constexpr DWORD kFirstReadBytes = 512;
} // namespace

UniqueKey OpenRegKey(HKEY root, const std::wstring& path, REGSAM rights)
{
    UniqueKey key;
    if (root && RegOpenKeyExW(root, path.c_str(), 0, rights, key.Receive()) != ERROR_SUCCESS)
    {
        key.Reset();
    }
    return key;
}

std::optional<KeyCounts> QueryKeyCounts(HKEY key)
{
    KeyCounts counts;
    if (!key || RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &counts.subKeys, nullptr, nullptr, &counts.values,
                                 nullptr, &counts.longestValueData, nullptr, nullptr) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    return counts;
}

std::optional<StringValue> ReadStringValue(HKEY key, const wchar_t* name, size_t maxChars, bool expand)
{
    if (!key)
    {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) || bytes / sizeof(wchar_t) > maxChars + 1)
    {
        return std::nullopt;
    }
    // Room for a terminator the stored data may lack.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
    DWORD read = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    StringValue value;
    value.text = buffer.data(); // a multi-string reads as its first string
    value.type = type;
    value.bytes = read;
    if (value.text.size() > maxChars)
    {
        return std::nullopt;
    }
    if (expand && type == REG_EXPAND_SZ)
    {
        value.text = ExpandEnvironment(value.text);
        value.type = REG_SZ;
    }
    return value;
}

std::optional<StringValue> ReadStringValue(HKEY key, const wchar_t* subKey, const wchar_t* name, REGSAM rights,
                                           size_t maxChars, bool expand)
{
    const UniqueKey opened = OpenRegKey(key, subKey, rights);
    return opened ? ReadStringValue(opened.Get(), name, maxChars, expand) : std::nullopt;
}

bool HasValue(HKEY key, const wchar_t* name)
{
    return key && RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool HasEmptyValue(HKEY key, const wchar_t* name)
{
    DWORD bytes = 0;
    if (!key || RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    {
        return false;
    }
    if (bytes == 0)
    {
        return true;
    }
    const auto text = ReadStringValue(key, name, 1, false);
    return text && text->text.empty();
}

std::optional<ValueData> ReadValueData(HKEY key, const wchar_t* name, DWORD maxBytes)
{
    if (!key)
        return std::nullopt;
    // Most values are short: one read into room for them, and the size asked
    // first only for a longer one (each call is a trip to the registry).
    {
        ValueData value;
        const DWORD room = std::min(kFirstReadBytes, maxBytes);
        value.data.assign(static_cast<size_t>(room) + 2 * sizeof(wchar_t), 0);
        value.bytes = room;
        const LONG result = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &value.bytes);
        if (result == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (result == ERROR_SUCCESS)
        {
            // The same room as a read of the size asked first: the value and a terminator.
            value.data.resize(static_cast<size_t>(value.bytes) + 2 * sizeof(wchar_t));
            std::fill(value.data.begin() + value.bytes, value.data.end(), BYTE{0});
            return value;
        }
    }
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    // The size asked for may count a terminator that a string stored without
    // one lacks, so a value reported over the limit can still fit: the read
    // into a buffer of the limit decides.
    const DWORD room = bytes < maxBytes ? bytes : maxBytes;
    ValueData value;
    value.data.assign(static_cast<size_t>(room) + 2 * sizeof(wchar_t), 0);
    value.bytes = room;
    if (RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &value.bytes) != ERROR_SUCCESS)
    {
        return std::nullopt;
    }
    return value;
}
