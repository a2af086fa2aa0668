#include "modules/drivefresh/engine/DriverInventory.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <unordered_map>

namespace drivefresh
{
namespace
{
constexpr int kProgressEntities = 0;
constexpr int kProgressSignedDrivers = 30;
constexpr int kProgressJoined = 60;
constexpr wchar_t kLegacyClass[] = L"LEGACY";

std::wstring Trimmed(const std::wstring& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(c); });
    const auto last = std::find_if_not(text.rbegin(), text.rend(), [](wchar_t c) { return std::iswspace(c); });
    return first < last.base() ? std::wstring(first, last.base()) : std::wstring();
}

bool IsLegacy(const std::wstring& deviceClass)
{
    return deviceClass.find(kLegacyClass) != std::wstring::npos;
}

int LocalDayOfMonth(int64_t time)
{
    std::tm local = {};
    const __time64_t value = time;
    return _localtime64_s(&local, &value) == 0 ? local.tm_mday : 0;
}

std::wstring ChildText(SimpleXMLElement& parent, const wchar_t* name)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? std::wstring(child->GetValue().GetString()) : std::wstring();
}

int64_t ChildTime(SimpleXMLElement& parent, const wchar_t* name)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? child->GetValueInt64() : kUnknownTime;
}
} // namespace

int64_t ChooseDriverDate(int64_t wmiDate, const std::function<int64_t()>& listedDate)
{
    if (wmiDate >= 0 && LocalDayOfMonth(wmiDate) >= kFirstTrustedDay)
        return wmiDate;
    const int64_t listed = listedDate();
    return listed >= 0 ? listed : wmiDate;
}

void ScanDeviceSource(IDeviceSource& source, std::vector<DriverDeviceRecord>& devices, InventoryCounts& counts,
                      const std::function<void(int)>& progress)
{
    devices.clear();
    progress(kProgressEntities);
    std::vector<EntityRow> entities;
    if (source.ReadEntities(entities))
    {
        devices.reserve(entities.size());
        // The first device of an id takes its signed-driver rows, as a search from the front would find it.
        std::unordered_map<std::wstring, size_t> byId;
        byId.reserve(entities.size());
        for (EntityRow& entity : entities)
        {
            DriverDeviceRecord device;
            device.DeviceId = std::move(entity.DeviceId);
            device.Name = Trimmed(entity.Caption);
            device.HardwareIds = std::move(entity.HardwareIds);
            byId.emplace(device.DeviceId, devices.size());
            devices.push_back(std::move(device));
        }
        if (!entities.empty())
            counts.entities = static_cast<int>(entities.size());

        progress(kProgressSignedDrivers);
        if (!devices.empty())
        {
            std::vector<SignedDriverRow> drivers;
            source.ReadSignedDrivers(drivers);
            for (const SignedDriverRow& driver : drivers)
            {
                const auto found = byId.find(driver.DeviceId);
                if (found == byId.end())
                    continue;
                DriverDeviceRecord& device = devices[found->second];
                device.Class = driver.DeviceClass;
                device.DriverVersion = driver.DriverVersion;
                if (IsLegacy(device.Class))
                    continue;
                const int64_t date =
                    ChooseDriverDate(driver.DriverDate, [&] { return source.ListedDriverDate(device.DeviceId); });
                if (date > device.DriverDate)
                    device.DriverDate = date;
            }
            counts.signedDrivers = static_cast<int>(drivers.size());
        }
    }
    progress(kProgressJoined);
    devices.erase(std::remove_if(
                      devices.begin(), devices.end(),
                      [](const DriverDeviceRecord& device) { return IsLegacy(device.Class) || device.DriverDate < 0; }),
                  devices.end());
}

std::unique_ptr<SimpleXMLElement> MakeDeviceCache(const std::vector<DriverDeviceRecord>& devices, int64_t now)
{
    auto cache = std::make_unique<SimpleXMLElement>(SimpleXMLElement::kFromText, CString(L"devices"));
    cache->SetAttribute(L"time", std::to_wstring(now).c_str());
    cache->SetAttribute(L"version", kDeviceCacheVersion);
    for (const DriverDeviceRecord& device : devices)
    {
        SimpleXMLElement* entry = cache->AddChild(L"device", L"");
        entry->AddChild(L"cap", device.Name.c_str());
        entry->AddChild(L"class", device.Class.c_str());
        entry->AddChild(L"id", device.DeviceId.c_str());
        entry->AddChild(L"ddate", static_cast<LONGLONG>(device.DriverDate));
        entry->AddChild(L"dver", device.DriverVersion.c_str());
        entry->AddChild(L"ndd", static_cast<LONGLONG>(device.NewDriverDate));
        if (!device.HardwareIds.empty())
        {
            SimpleXMLElement* ids = entry->AddChild(L"ids", L"");
            for (const std::wstring& id : device.HardwareIds)
                ids->AddChild(L"id", id.c_str());
        }
    }
    return cache;
}

bool ReadDeviceCache(SimpleXMLElement& cache, int64_t bootTime, std::vector<DriverDeviceRecord>& devices,
                     InventoryCounts& counts)
{
    devices.clear();
    const int64_t time = _wtoi64(cache.GetAttribute(L"time").GetString());
    if (time <= 0 || cache.GetAttribute(L"version") != kDeviceCacheVersion || time < bootTime)
        return false;
    counts = InventoryCounts{};
    for (size_t index = 0; index < cache.GetChildCount(); ++index)
    {
        SimpleXMLElement& entry = *cache.GetChild(index);
        DriverDeviceRecord device;
        device.Name = ChildText(entry, L"cap");
        device.Class = ChildText(entry, L"class");
        device.DeviceId = ChildText(entry, L"id");
        device.DriverDate = ChildTime(entry, L"ddate");
        device.DriverVersion = ChildText(entry, L"dver");
        device.NewDriverDate = ChildTime(entry, L"ndd");
        if (SimpleXMLElement* ids = entry.FindChild(L"ids"))
            for (size_t id = 0; id < ids->GetChildCount(); ++id)
                device.HardwareIds.emplace_back(ids->GetChild(id)->GetValue().GetString());
        if (device.Name.empty() || device.DeviceId.empty())
            continue;
        devices.push_back(std::move(device));
        ++counts.entities;
        ++counts.signedDrivers;
    }
    return !devices.empty();
}
} // namespace drivefresh
