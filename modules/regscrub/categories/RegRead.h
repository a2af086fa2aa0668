#pragma once
// Small readers the scan categories and reference tests share: keys opened
// into owners, string values read with their type and bounded length.
#include "platform/Handles.h"

#include <windows.h>

#include <optional>
#include <string>

namespace regscrub
{

// Opens path below root; an invalid owner when it does not open.
[[nodiscard]] UniqueKey OpenRegKey(HKEY root, const std::wstring& path, REGSAM rights);

struct KeyCounts
{
    DWORD subKeys = 0;
    DWORD values = 0;
    DWORD longestValueData = 0;
};
[[nodiscard]] std::optional<KeyCounts> QueryKeyCounts(HKEY key);

struct StringValue
{
    std::wstring text;
    DWORD type = 0;  // the stored type (REG_SZ after an expansion)
    DWORD bytes = 0; // stored size
};

// A string value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ; a multi-string reads as
// its first string) of at most maxChars characters. REG_EXPAND_SZ is expanded
// when expand is set and then reported as REG_SZ. Nothing for a missing value,
// another type or a longer text.
[[nodiscard]] std::optional<StringValue> ReadStringValue(HKEY key, const wchar_t* name, size_t maxChars, bool expand);
// The same below an opened key's sub-key.
[[nodiscard]] std::optional<StringValue> ReadStringValue(HKEY key, const wchar_t* subKey, const wchar_t* name,
                                                         REGSAM rights, size_t maxChars, bool expand);
// Whether the value exists (any type, any size).
[[nodiscard]] bool HasValue(HKEY key, const wchar_t* name);
// Whether the value exists and holds no text (size 0, or one zero character).
[[nodiscard]] bool HasEmptyValue(HKEY key, const wchar_t* name);

[[nodiscard]] std::wstring ExpandEnvironment(const std::wstring& text);

} // namespace regscrub
