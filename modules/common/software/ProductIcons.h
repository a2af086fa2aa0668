#pragma once
// A program's icon kept as <store folder><ProductKey>.png: taken from the
// key's DisplayIcon, a Windows Installer product's cached icon, or the main
// program file. "NON" marks a program without one. A PNG is written whole
// (a temporary file renamed), so a failed extraction leaves no partial file.
#include "modules/common/software/SoftwareProductRecord.h"

#include <string>

namespace software
{
constexpr wchar_t kNoIcon[] = L"NON";

// The PNG path, or "NON".
[[nodiscard]] std::wstring ResolveProductIcon(const SoftwareProductRecord& record, const std::wstring& storeFolder);
// The first "{...}" of the text, braces included; empty without one.
[[nodiscard]] std::wstring ProductCodeOf(const std::wstring& text);
} // namespace software
