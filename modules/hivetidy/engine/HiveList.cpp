#include "modules/hivetidy/engine/HiveList.h"

namespace hivetidy
{
namespace
{
constexpr wchar_t kMachinePrefix[] = L"\\REGISTRY\\MACHINE\\";
constexpr wchar_t kUserPrefix[] = L"\\REGISTRY\\USER\\";
constexpr DWORD kDeviceChars = 1024;

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}
} // namespace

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
        if ((drives & (1u << letter)) == 0)
            continue;
        const wchar_t drive[3] = {static_cast<wchar_t>(L'A' + letter), L':', 0};
        wchar_t device[kDeviceChars] = {};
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
        if (devicePath.size() > device.size() && devicePath[device.size()] != L'\\')
            continue;
        return volume.second + devicePath.substr(device.size());
    }
    return {};
}

} // namespace hivetidy
