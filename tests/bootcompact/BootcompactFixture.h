#pragma once
// What the Bootcompact tests share: UTF-16 bytes of a text, and the values of
// an INI object as one comparable list.
#include "bootcompact/core/NtIniFile.h"

#include <string>
#include <vector>

namespace bootcompact_test
{
// UTF-16LE bytes of a text (with FF FE in front when bom).
std::string Utf16Le(const std::wstring& text, bool bom = false);
// The same text with every byte pair swapped.
std::string Utf16Be(const std::wstring& text);
// "section|key=value" for every key read through the object's own lookups.
std::vector<std::wstring> ValuesOf(bootcompact::NtIniFile& ini,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& keys);
// The text of a key of a section, or "<absent>".
std::wstring Value(bootcompact::NtIniFile& ini, const wchar_t* section, const wchar_t* key);
} // namespace bootcompact_test
