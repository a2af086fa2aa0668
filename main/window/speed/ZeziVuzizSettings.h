#pragma once
// What high-speed mode covers, kept for the outside high-speed modules in
// <UserContentPath>\ZeziVuzizModule\config.xml: a root element of the default
// name "SimpleXMLElement" with the children Services, Processes, Priority and
// PowerScheme in that order, each "1" or "0". Only the integer 1 reads as true.
#include "foundation/text/KvString.h"

struct ZeziVuzizSettings
{
    bool services = true;
    bool processes = false;
    bool priority = true;
    bool powerScheme = true;

    bool operator==(const ZeziVuzizSettings&) const = default;
};

namespace ZeziVuzizSettingsFile
{
constexpr wchar_t kFolder[] = L"ZeziVuzizModule";
constexpr wchar_t kFileName[] = L"config.xml";
constexpr wchar_t kBackupName[] = L"config.xml.bak";
} // namespace ZeziVuzizSettingsFile

// The file below a user content folder; empty when that folder is empty or
// relative, for a file relative to the current folder would land anywhere.
[[nodiscard]] KvString ZeziVuzizSettingsPath(const KvString& userContentPath);

// The settings of the file, the presets where it is missing, unreadable or
// lacks a child. Creates the module's folder when missing, as the modules expect it.
[[nodiscard]] ZeziVuzizSettings LoadZeziVuzizSettings(const KvString& userContentPath);

// Writes the file whole (the one there kept as config.xml.bak first), then
// registers it and its folder for removal at uninstall. False, with a trace
// line and nothing registered, when the path is refused (empty, relative, or
// the folder or file is a link) or the write failed.
[[nodiscard]] bool SaveZeziVuzizSettings(const KvString& userContentPath, const ZeziVuzizSettings& settings);
