#pragma once
// The registry reader new code uses: keys opened into owners, values read
// with their type and a bounded length. The older layers (CRegistry,
// RegistryValues, the registry tools) read through it too. The registry view
// is the caller's: KEY_WOW64_64KEY or KEY_WOW64_32KEY goes into the rights
// of the opening call.
//
//   const UniqueKey key = OpenRegKey(HKEY_CURRENT_USER, L"Software\\Product", KEY_READ);
//   if (const auto path = ReadStringValue(key.Get(), L"Path", MAX_PATH, true))
//       use(path->text);
#include "foundation/system/Environment.h"
#include "platform/Handles.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// A maxChars that admits every string value: no stored value is longer.
constexpr size_t kAnyValueLength = 0x7FFFFFFF;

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

struct ValueData
{
    // The stored bytes, then two zero wide characters: string data stored
    // without its terminator, and a multi-string without its last one, still end.
    std::vector<BYTE> data;
    DWORD type = 0;
    DWORD bytes = 0; // stored size
};

// A value of any type as stored, of at most maxBytes bytes. Nothing for a
// missing value or a longer one (also one that grew past the limit while read).
[[nodiscard]] std::optional<ValueData> ReadValueData(HKEY key, const wchar_t* name, DWORD maxBytes);
