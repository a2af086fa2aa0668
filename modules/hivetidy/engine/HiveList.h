#pragma once
// The entries of the system's list of loaded hives ("hivelist"): the value
// name is the hive's place in the registry ("\REGISTRY\MACHINE\SOFTWARE"),
// its data the hive file as a device path
// ("\Device\HarddiskVolume1\Windows\System32\config\SOFTWARE", or with
// the drive's own link, "\??\C:\Windows\System32\config\SOFTWARE"), which
// is turned into a drive path that CreateFileW can open.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace hivetidy
{

constexpr wchar_t kHiveListKeyPath[] = L"SYSTEM\\CurrentControlSet\\Control\\hivelist";

// Where a hive is reached through the registry API.
struct HiveRoot
{
    HKEY root = nullptr;
    const char* rootName = ""; // "HKLM" or "HKUS", as the log names it
    std::wstring path;         // below the root; empty for a whole root
};

// "\REGISTRY\MACHINE\..." is HKEY_LOCAL_MACHINE, "\REGISTRY\USER\..."
// HKEY_USERS (either case); false for any other name, such as an
// application hive ("\REGISTRY\A\...").
[[nodiscard]] bool ParseHiveName(const std::wstring& valueName, HiveRoot& hive);

// One entry of the hive list: its value name and its data text.
struct HiveListEntry
{
    std::wstring name;
    std::wstring file; // empty when the data is no text
};

// The hive list's entries, last to first (64-bit view); false when the key
// (queryFailed false) or its value count (queryFailed true) cannot be read,
// with the status in status.
[[nodiscard]] bool ReadHiveList(HKEY root, const std::wstring& path, std::vector<HiveListEntry>& entries,
                                LSTATUS& status, bool& queryFailed);

// A volume device and the drive it is mounted as ("\Device\HarddiskVolume1", "C:").
using VolumeDevice = std::pair<std::wstring, std::wstring>;
// The devices behind the drive letters A: to Z: that exist.
[[nodiscard]] std::vector<VolumeDevice> QueryVolumeDevices();
// "\Device\HarddiskVolume1\x" -> "C:\x" when a volume's device is a whole
// prefix of the path (so Volume1 never matches Volume10); empty otherwise.
[[nodiscard]] std::wstring DevicePathToDrivePath(const std::wstring& devicePath,
                                                 const std::vector<VolumeDevice>& volumes);
// A hive list's file in either form: "\??\C:\x" -> "C:\x" (a file on a drive
// letter only, never another object of that folder), else the device path
// mapped as above; empty when neither form applies.
[[nodiscard]] std::wstring HiveFileToDrivePath(const std::wstring& file, const std::vector<VolumeDevice>& volumes);

} // namespace hivetidy
