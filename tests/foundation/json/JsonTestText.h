#pragma once
// Small bridges between JSON values and std::wstring for the JSON tests.
#include "foundation/json/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

// Short names of the flags for tables of cases.
constexpr unsigned kUnquoted = JsonFlags::kUnquotedNames;
constexpr unsigned kTabs = JsonFlags::kIndentTabs;
constexpr unsigned kSpaces = JsonFlags::kIndentSpaces;
constexpr unsigned kHex = JsonFlags::kHexIntegers;
constexpr unsigned kZeros = JsonFlags::kLeadingZeros;
constexpr unsigned kWhite = JsonFlags::kControlWhitespace;
constexpr unsigned kSingle = JsonFlags::kSingleQuotes;
constexpr unsigned kSorted = JsonFlags::kSortedMembers;

inline std::wstring Text(const KvString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

inline std::wstring Written(const JsonValue& value, unsigned flags = 0, const JsonWriteOptions* options = nullptr)
{
    KvString out;
    value.Write(out, flags, options);
    return Text(out);
}

// Parses and expects success.
inline JsonValue Parsed(const std::wstring& text, unsigned flags = 0)
{
    JsonValue value;
    JsonParseError error;
    const bool parsed = value.Parse(text.c_str(), flags, &error);
    EXPECT_TRUE(parsed) << Text(error.message) << " at position " << error.position << " of " << text;
    return value;
}
