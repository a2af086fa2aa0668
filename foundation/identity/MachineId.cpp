#include "foundation/identity/MachineId.h"

#include "platform/Handles.h"

#include <ctime>
#include <cwchar>

namespace
{
constexpr wchar_t kMachineIdKey[] = L"CLSID\\{9AA4E164-7A41-4125-B08E-1277A158A13B}";
constexpr wchar_t kValueName[] = L"ID";
constexpr DWORD kValueBytes = kMachineIdChars * sizeof(wchar_t);
// Stands in for a computer name that cannot be read; only its first
// kNameBufferChars characters are used, as a name never has more.
constexpr wchar_t kNameStandIn[] = L"0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr DWORD kNameBufferChars = 16;
constexpr REGSAM kAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

DWORD SystemTickCount()
{
    return GetTickCount();
}

LONGLONG SystemUnixSeconds()
{
    return static_cast<LONGLONG>(_time64(nullptr));
}

bool SystemComputerName(std::wstring& name)
{
    wchar_t buffer[kNameBufferChars] = {};
    DWORD size = kNameBufferChars;
    if (!GetComputerNameW(buffer, &size))
        return false;
    name.assign(buffer, size);
    return true;
}

UniqueKey OpenPlace(const MachineIdPlace& place)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(place.root, place.key.GetString(), 0, kAccess, &key) != ERROR_SUCCESS)
        return UniqueKey();
    return UniqueKey(key);
}

UniqueKey CreatePlace(const MachineIdPlace& place)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(place.root, place.key.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return UniqueKey();
    return UniqueKey(key);
}
} // namespace

MachineIdPlaces DefaultMachineIdPlaces()
{
    return {{HKEY_CLASSES_ROOT, kMachineIdKey}, {HKEY_CURRENT_USER, kMachineIdKey}};
}

MachineIdSources SystemMachineIdSources()
{
    MachineIdSources sources;
    sources.tickCount = SystemTickCount;
    sources.unixSeconds = SystemUnixSeconds;
    sources.computerName = SystemComputerName;
    return sources;
}

CString MakeMachineId(DWORD tickCount, LONGLONG unixSeconds, const std::wstring& computerName)
{
    // The tick count is written signed: after about 24.8 days of uptime it
    // begins with a minus sign.
    std::wstring id = std::to_wstring(static_cast<int>(tickCount)) + std::to_wstring(unixSeconds);
    const std::wstring name = computerName.empty() ? std::wstring(kNameStandIn, kNameBufferChars) : computerName;
    for (size_t i = 0; id.size() < static_cast<size_t>(kMachineIdChars); i = (i + 1) % name.size())
        id += std::to_wstring(static_cast<int>(name[i]));
    id.resize(kMachineIdChars);
    return CString(id.data(), kMachineIdChars);
}

CString ResolveMachineId(const MachineIdPlaces& places, const MachineIdSources& sources)
{
    UniqueKey key = OpenPlace(places.first);
    if (!key)
        key = OpenPlace(places.second);
    if (key)
    {
        wchar_t stored[kMachineIdChars] = {};
        DWORD size = kValueBytes;
        if (RegQueryValueExW(key.Get(), kValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) ==
                ERROR_SUCCESS &&
            size == kValueBytes)
            return CString(stored, kMachineIdChars);
    }

    std::wstring name;
    if (!sources.computerName(name))
        name.clear();
    const CString id = MakeMachineId(sources.tickCount(), sources.unixSeconds(), name);

    UniqueKey target = CreatePlace(places.first);
    if (!target)
        target = CreatePlace(places.second);
    // The registry adds a terminating zero to a string value whose next
    // character in memory is one, and a value of 66 bytes would be replaced
    // at every call: the area written from ends in a character that is not.
    wchar_t area[kMachineIdChars + 1];
    wmemcpy(area, id.GetString(), kMachineIdChars);
    area[kMachineIdChars] = L'#';
    // Not kept: the next call makes another one, which is all this call can do.
    if (target)
        (void)RegSetValueExW(target.Get(), kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(area), kValueBytes);
    return id;
}

CString GetMachineId()
{
    return ResolveMachineId(DefaultMachineIdPlaces(), SystemMachineIdSources());
}
