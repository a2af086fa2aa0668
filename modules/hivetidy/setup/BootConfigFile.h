#pragma once
// The configuration file Bootcompact reads at the next boot ("Bootcompact
// <session>.cfg"): created new as UTF-16LE with its comment line, then
// filled key by key through the private-profile writer in the order
// Bootcompact's own rewrite keeps.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace hivetidy
{

struct BootConfigHive
{
    std::wstring keyName;   // the hive list's value name ("\REGISTRY\MACHINE\SYSTEM")
    std::wstring fileName;  // its data: the file's device path
    long long fileSize = 0; // -1 at 4 GiB or more
};

struct BootConfigVolume
{
    std::wstring ntName;  // the link's target ("\Device\HarddiskVolume1")
    std::wstring dosName; // "C:"
};

struct BootConfigContent
{
    std::wstring sessionId;
    std::wstring hostPath;
    std::wstring hostRegKey; // see HostRegKey
    std::vector<BootConfigHive> hives;
    // Written only once Bootcompact is in place; without it the file has no Mode.
    bool programInstalled = false;
    std::vector<std::pair<std::wstring, std::wstring>> translation; // in TranslationKeys() order
    int logLevel = 6;
    std::vector<BootConfigVolume> volumes;
    DWORD controlSet = 1;
};

// "SOFTWARE\<company>\<regKey>", "UnKnown" standing in for an empty RegKey.
[[nodiscard]] std::wstring HostRegKey(const std::wstring& regKey);

// The twenty Translation keys in the order they are written.
[[nodiscard]] const std::vector<const wchar_t*>& TranslationKeys();
// Each key with its localized text; the start message names the product and
// the compactor.
[[nodiscard]] std::vector<std::pair<std::wstring, std::wstring>> BuildTranslation(
    const std::function<std::wstring(const wchar_t* key)>& text, const std::wstring& productName);

// A value as the file must hold it: one ending in a backslash is quoted, or
// Bootcompact would join the next line to it.
[[nodiscard]] std::wstring BootConfigValue(const std::wstring& value);

// Creates path (never over an existing file: ERROR_FILE_EXISTS) and writes
// the content. ERROR_SUCCESS, or the first failure; a file this call created
// is removed again when writing it fails.
DWORD WriteBootConfig(const std::wstring& path, const BootConfigContent& content);

} // namespace hivetidy
