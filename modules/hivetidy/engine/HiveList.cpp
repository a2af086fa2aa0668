/*
 * Reads the system's list of loaded hives and resolves both halves of an entry: ParseHiveName
 * turns the value name into a root key and a path below it, and HiveFileToDrivePath turns the file
 * text into a drive path. The second step needs the device table from QueryVolumeDevices, which
 * the caller fetches once and passes in. The functions share no state, and a name or path that
 * fits no known form gives false or an empty string.
 */
#include "modules/hivetidy/engine/HiveList.h"

#include "platform/Handles.h"

#include <algorithm>
#include <cwctype>

namespace hivetidy
{
namespace
{
constexpr wchar_t kMachinePrefix[] = L"\\REGISTRY\\MACHINE\\";
constexpr wchar_t kUserPrefix[] = L"\\REGISTRY\\USER\\";
// The object folder of the drive links, as the hive list may name a file through it.
constexpr wchar_t kDosDevicesPrefix[] = L"\\??\\";
constexpr DWORD kDeviceChars = 1024;
constexpr REGSAM kListRights = KEY_READ | KEY_WOW64_64KEY;

// The length check comes first because the comparison reads prefix.size() characters of text,
// which a shorter text does not have. The comparison is ordinal, so the user's locale cannot
// change the outcome.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}
} // namespace

// The prefixes end in a backslash, so "\REGISTRY\MACHINE\SOFTWARE" gives the path "SOFTWARE",
// while "\REGISTRY\MACHINE" alone is refused. On false, hive keeps whatever it held before.
bool ParseHiveName(const std::wstring& valueName, HiveRoot& hive)
{
    struct Prefix
    {
        const wchar_t* text;
        HKEY root;
        const char* name;
    };
    static const Prefix kPrefixes[] = {{kMachinePrefix, HKEY_LOCAL_MACHINE, "HKLM"}, {kUserPrefix, HKEY_USERS, "HKUS"}};
    for (const Prefix& prefix : kPrefixes)
    {
        const std::wstring start = prefix.text;
        if (StartsWithNoCase(valueName, start))
        {
            hive.root = prefix.root;
            hive.rootName = prefix.name;
            hive.path = valueName.substr(start.size());
            return true;
        }
    }
    return false;
}

std::vector<VolumeDevice> QueryVolumeDevices()
{
    std::vector<VolumeDevice> volumes;
    const DWORD drives = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
    {
        // Bit 0 stands for A:, so C: is tested with 1u << 2, which is 4.
        if ((drives & (1u << letter)) == 0)
            continue;
        const wchar_t drive[3] = {static_cast<wchar_t>(L'A' + letter), L':', 0};
        wchar_t device[kDeviceChars] = {};
        // The answer may hold several strings, the current mapping first; building the pair from
        // the array stops at the first terminator and so takes just that one. A drive whose query
        // fails is left out.
        if (QueryDosDeviceW(drive, device, kDeviceChars) != 0 && device[0] != 0)
            volumes.emplace_back(device, drive);
    }
    return volumes;
}

std::wstring DevicePathToDrivePath(const std::wstring& devicePath, const std::vector<VolumeDevice>& volumes)
{
    for (const VolumeDevice& volume : volumes)
    {
        const std::wstring& device = volume.first;
        if (device.empty() || !StartsWithNoCase(devicePath, device))
            continue;
        // The match must end at a path separator or at the end of the path. A path equal to the
        // device passes and becomes the bare drive, such as "C:".
        if (devicePath.size() > device.size() && devicePath[device.size()] != L'\\')
            continue;
        return volume.second + devicePath.substr(device.size());
    }
    return {};
}

std::wstring HiveFileToDrivePath(const std::wstring& file, const std::vector<VolumeDevice>& volumes)
{
    const std::wstring prefix = kDosDevicesPrefix;
    // A file text shorter than the prefix compares as unequal and takes the device path route.
    if (file.compare(0, prefix.size(), prefix) != 0)
        return DevicePathToDrivePath(file, volumes);
    // A file on a drive only ("\??\C:\..."): a volume GUID or a UNC name there is no drive.
    const std::wstring rest = file.substr(prefix.size());
    const bool letter = !rest.empty() && std::iswalpha(rest[0]) && rest[0] < 0x80;
    // More than three characters are required, so "C:\" alone, which names no file, is refused and
    // "C:\a" is accepted.
    if (!letter || rest.size() <= 3 || rest[1] != L':' || rest[2] != L'\\')
        return {};
    return rest;
}

bool ReadHiveList(HKEY root, const std::wstring& path, std::vector<HiveListEntry>& entries, LSTATUS& status,
                  bool& queryFailed)
{
    HKEY opened = nullptr;
    status = RegOpenKeyExW(root, path.c_str(), 0, kListRights, &opened);
    // Cleared before the first return, so a caller can tell a failed open from a failed query. New
    // entries are appended; what the vector already held stays.
    queryFailed = false;
    if (status != ERROR_SUCCESS)
        return false;
    const UniqueKey list(opened);
    DWORD count = 0;
    DWORD maxNameChars = 0;
    DWORD maxDataBytes = 0;
    status = RegQueryInfoKeyW(list.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxNameChars,
                              &maxDataBytes, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
    {
        queryFailed = true;
        return false;
    }
    std::vector<wchar_t> name(maxNameChars + 2);
    std::vector<BYTE> data(maxDataBytes + sizeof(wchar_t) * 2);
    // The test reads index before lowering it: a count of 3 visits 2, 1 and 0, and a count of 0
    // visits nothing. A value that cannot be read is skipped, so there may be fewer entries than
    // count.
    for (DWORD index = count; index-- > 0;)
    {
        DWORD nameChars = static_cast<DWORD>(name.size());
        // The size offered is one character less than the buffer.
        DWORD dataBytes = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        DWORD type = REG_NONE;
        if (RegEnumValueW(list.Get(), index, name.data(), &nameChars, nullptr, &type, data.data(), &dataBytes) !=
            ERROR_SUCCESS)
            continue;
        HiveListEntry entry;
        entry.name.assign(name.data(), nameChars);
        // Data that is no text names no file; a text without its terminator is cut at its own end.
        if (type == REG_SZ || type == REG_EXPAND_SZ)
        {
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            // Whole characters only: 7 bytes count as 3 characters and the odd byte is dropped.
            const size_t chars = dataBytes / sizeof(wchar_t);
            entry.file.assign(text, std::find(text, text + chars, L'\0'));
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace hivetidy
