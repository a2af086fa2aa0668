/*
 * Reads two facts for the configuration file from registry keys the caller names.
 * ReadMountedVolumes walks the values of one key, keeps those named after a DOS device and asks
 * Windows which device each one links to now. ReadCurrentControlSet reads a single number. Neither
 * reports an error code: an unreadable key gives an empty list or false.
 */
#include "modules/hivetidy/setup/BootSystemValues.h"

#include "platform/Handles.h"

namespace hivetidy
{

namespace
{
constexpr wchar_t kDosDevicesPrefix[] = L"\\DosDevices\\";
// The array has 13 elements with its terminator, so this is 12, the count of characters to compare
// and cut off.
constexpr size_t kDosDevicesPrefixChars = sizeof(kDosDevicesPrefix) / sizeof(wchar_t) - 1;
// Room for the longest value name the registry allows, 16,383 characters, and its terminator.
constexpr DWORD kValueNameChars = 16384;
constexpr DWORD kDeviceChars = 1024;
} // namespace

std::vector<BootConfigVolume> ReadMountedVolumes(HKEY root, const std::wstring& mountedDevicesKey)
{
    std::vector<BootConfigVolume> volumes;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, mountedDevicesKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return volumes;
    const UniqueKey key(opened);
    std::vector<wchar_t> name(kValueNameChars);
    for (DWORD index = 0;; ++index)
    {
        // Set again each round because RegEnumValueW overwrites it with the length of the name
        // just read; a short name would otherwise shrink the room for the next.
        DWORD nameChars = kValueNameChars;
        const LSTATUS status =
            RegEnumValueW(key.Get(), index, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        const std::wstring valueName(name.data(), nameChars);
        // A name that is the prefix alone has no drive and is skipped. "\DosDevices\C:" has 14
        // characters, matches in any case and leaves "C:".
        if (valueName.size() <= kDosDevicesPrefixChars ||
            CompareStringOrdinal(valueName.c_str(), static_cast<int>(kDosDevicesPrefixChars), kDosDevicesPrefix,
                                 static_cast<int>(kDosDevicesPrefixChars), TRUE) != CSTR_EQUAL)
            continue;
        const std::wstring dosName = valueName.substr(kDosDevicesPrefixChars);
        wchar_t device[kDeviceChars] = {};
        // A drive that is no longer linked (a removed letter) names no volume.
        if (QueryDosDeviceW(dosName.c_str(), device, kDeviceChars) == 0 || device[0] == L'\0')
            continue;
        // QueryDosDeviceW can return several targets separated by nulls, the current one first;
        // the conversion to a string stops at the first null and so takes just that one.
        volumes.push_back({device, dosName});
    }
    return volumes;
}

bool ReadCurrentControlSet(HKEY root, const std::wstring& selectKey, DWORD& controlSet)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, selectKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
        return false;
    const UniqueKey key(opened);
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD bytes = sizeof(value);
    // The type is checked besides the size because four bytes of binary data would fit as well. On
    // failure controlSet keeps the value the caller gave it.
    if (RegQueryValueExW(key.Get(), L"Current", nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof(value))
        return false;
    controlSet = value;
    return true;
}

} // namespace hivetidy
