#pragma once
// A program's icon kept as <store folder><ProductKey>.png: taken from the
// key's DisplayIcon, a Windows Installer product's cached icon, or the main
// program file. "NON" marks a program without one. A PNG is written whole
// (a temporary file renamed), so a failed extraction leaves no partial file.
#include "modules/common/software/SoftwareProductRecord.h"

#include <string>
#include <unordered_set>

namespace software
{
constexpr wchar_t kNoIcon[] = L"NON";

// The program icons the store folder holds, listed once for a whole scan:
// asking the file system for each program's icon cost a rescan a query apiece.
class StoreIconListing
{
  public:
    explicit StoreIconListing(const std::wstring& storeFolder);
    [[nodiscard]] bool Has(const std::wstring& productKey) const;

  private:
    std::unordered_set<std::wstring> m_keys; // lower case, without ".png"
};

// The PNG path, or "NON". Without a listing the icon's file is asked for.
[[nodiscard]] std::wstring ResolveProductIcon(const SoftwareProductRecord& record, const std::wstring& storeFolder,
                                              const StoreIconListing* icons = nullptr);
// The first "{...}" of the text, braces included; empty without one.
[[nodiscard]] std::wstring ProductCodeOf(const std::wstring& text);
} // namespace software
