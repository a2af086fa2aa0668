/*
 * Opens registry keys, reads their counts and fetches string values, reporting anything missing or
 * unreadable as an empty result instead of an error code. Null handles are accepted, so an owner
 * that failed to open can go straight to the next reader. The main string reader measures a value
 * before fetching it, and both the sub-key overload and the test for empty values go through it.
 */
#include "modules/regscrub/categories/RegRead.h"

#include <vector>

namespace regscrub
{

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

std::wstring ExpandEnvironment(const std::wstring& text)
{
    // The size returned counts the terminator, which the resize to written - 1 drops again. If the
    // environment grows between the two calls, written exceeds needed and the unexpanded text is
    // returned.
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0)
    {
        return text;
    }
    std::wstring expanded(needed, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed);
    if (written == 0 || written > needed)
    {
        return text;
    }
    expanded.resize(written - 1);
    return expanded;
}

std::optional<StringValue> ReadStringValue(HKEY key, const wchar_t* name, size_t maxChars, bool expand)
{
    if (!key)
    {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD bytes = 0;
    // The limit allows one character more than maxChars for a terminator, so with maxChars 1 up to
    // two stored characters pass this test.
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
    // Catches data stored without a terminator: with maxChars 1, "AB" in four bytes passes the
    // size test but is two characters long.
    if (value.text.size() > maxChars)
    {
        return std::nullopt;
    }
    if (expand && type == REG_EXPAND_SZ)
    {
        // The length limit was applied before this step, so an expanded text can be longer than
        // maxChars.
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

} // namespace regscrub
