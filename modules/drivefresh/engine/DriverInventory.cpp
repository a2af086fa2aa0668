/*
 * Turns the rows of a device source into a list of devices with a dated, non-legacy driver, and
 * converts that list to and from its cache text. ScanDeviceSource makes one record per entity row,
 * joins the signed-driver rows to them by device id, lets ChooseDriverDate settle the dates and
 * last removes the unusable devices. DeviceCacheBytes and ReadDeviceCache must agree on element
 * names and on kDeviceCacheVersion, so a change of format touches both. No state is kept between
 * calls: the lists, counts and times belong to the caller.
 */
#include "modules/drivefresh/engine/DriverInventory.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/XmlText.h"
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
    // For blank text the forward search ends at end() and the backward one at begin(), so the
    // comparison fails and the result is empty instead of a reversed range.
    return first < last.base() ? std::wstring(first, last.base()) : std::wstring();
}

bool IsLegacy(const std::wstring& deviceClass)
{
    return deviceClass.find(kLegacyClass) != std::wstring::npos;
}

// A time that cannot be converted gives 0, which is below kFirstTrustedDay, so ChooseDriverDate
// then asks for the listed date.
int LocalDayOfMonth(int64_t time)
{
    std::tm local = {};
    const __time64_t value = time;
    return _localtime64_s(&local, &value) == 0 ? local.tm_mday : 0;
}

// A leaf element as the tree writes one: its value escaped, line feeds held as the placeholder.
void AppendLeaf(std::wstring& text, const wchar_t* indent, const wchar_t* name, const std::wstring& value)
{
    text += indent;
    text += L"<";
    text += name;
    text += L">";
    if (value.find(L'\n') == std::wstring::npos)
        AppendXmlEscaped(text, value);
    else
    {
        std::wstring stored = value;
        for (size_t at = 0; (at = stored.find(L'\n', at)) != std::wstring::npos;)
        {
            stored.replace(at, 1, SimpleXMLElement::kLineBreakPlaceholder);
            // Moves past the text just inserted, so the search goes on behind it; std::size counts
            // the terminating null, hence the minus one.
            at += std::size(SimpleXMLElement::kLineBreakPlaceholder) - 1;
        }
        // Escaping comes after the replacement, so the placeholder is escaped together with the
        // rest of the value.
        AppendXmlEscaped(text, stored);
    }
    text += L"</";
    text += name;
    text += L">\n";
}

std::wstring ChildText(SimpleXMLElement& parent, const wchar_t* name)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? std::wstring(child->GetValue().GetString()) : std::wstring();
}

// A missing element reads as kUnknownTime, not as 0, which would be a valid date.
int64_t ChildTime(SimpleXMLElement& parent, const wchar_t* name)
{
    SimpleXMLElement* child = parent.FindChild(name);
    return child ? child->GetValueInt64() : kUnknownTime;
}
} // namespace

int64_t ChooseDriverDate(int64_t wmiDate, const std::function<int64_t()>& listedDate)
{
    // 5 March could be a misread 3 May, so day 5 is checked against the listed date; 25 March has
    // no such twin and is returned without calling listedDate.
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
            // Has to come before the push_back: devices.size() is still the index this device will
            // get, and its DeviceId has not been moved away. emplace leaves an id already present
            // as it is.
            byId.emplace(device.DeviceId, devices.size());
            devices.push_back(std::move(device));
        }
        if (!entities.empty())
            counts.entities = static_cast<int>(entities.size());

        progress(kProgressSignedDrivers);
        // Without devices there is nothing to join, so the signed drivers are not read and
        // counts.signedDrivers keeps its value.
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
                // Leaves before the date is chosen, which spares the ListedDriverDate call for a
                // legacy row.
                if (IsLegacy(device.Class))
                    continue;
                const int64_t date =
                    ChooseDriverDate(driver.DriverDate, [&] { return source.ListedDriverDate(device.DeviceId); });
                // With several rows for one device the newest date stays. DriverDate starts at -1,
                // so any known date replaces it.
                if (date > device.DriverDate)
                    device.DriverDate = date;
            }
            counts.signedDrivers = static_cast<int>(drivers.size());
        }
    }
    progress(kProgressJoined);
    // A device that got no signed-driver row still has the date -1 and drops out here, together
    // with the legacy ones.
    devices.erase(std::remove_if(
                      devices.begin(), devices.end(),
                      [](const DriverDeviceRecord& device) { return IsLegacy(device.Class) || device.DriverDate < 0; }),
                  devices.end());
}

namespace
{
// Room for the whole cache text, so that it is not moved as it grows: a
// cache of thousands of devices is megabytes, and each move touches them anew.
size_t DeviceCacheLength(const std::vector<DriverDeviceRecord>& devices)
{
    // The sum is only an estimate for reserve: a low one costs a reallocation, not text. One
    // device with 100 characters and no hardware ids gives 160 + 160 + 100 = 420, plus 52 for
    // escapes, 472 in all.
    constexpr size_t kTagsAndNumbers = 160; // the element names, indents and both dates
    constexpr size_t kIdTags = 16;
    size_t length = kTagsAndNumbers;
    for (const DriverDeviceRecord& device : devices)
    {
        length += kTagsAndNumbers + device.Name.size() + device.Class.size() + device.DeviceId.size() +
                  device.DriverVersion.size();
        for (const std::wstring& id : device.HardwareIds)
            length += kIdTags + id.size();
    }
    // Escapes make a text longer.
    return length + length / 8;
}
} // namespace

std::string DeviceCacheBytes(const std::vector<DriverDeviceRecord>& devices, int64_t now)
{
    std::wstring text;
    text.reserve(DeviceCacheLength(devices));
    text = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimpleXMLElement time = \"";
    text += std::to_wstring(now) + L"\"  version = \"" + kDeviceCacheVersion + L"\" >";
    // An empty list leaves the root with plain text and no device element; ReadDeviceCache returns
    // false for it.
    if (devices.empty())
        text += L"devices";
    else
        text += L"\n";
    for (const DriverDeviceRecord& device : devices)
    {
        text += L"\t<device>\n";
        AppendLeaf(text, L"\t\t", L"cap", device.Name);
        AppendLeaf(text, L"\t\t", L"class", device.Class);
        AppendLeaf(text, L"\t\t", L"id", device.DeviceId);
        AppendLeaf(text, L"\t\t", L"ddate", std::to_wstring(device.DriverDate));
        AppendLeaf(text, L"\t\t", L"dver", device.DriverVersion);
        AppendLeaf(text, L"\t\t", L"ndd", std::to_wstring(device.NewDriverDate));
        // The group is left out when there are no hardware ids, and ReadDeviceCache takes a
        // missing group as an empty list.
        if (!device.HardwareIds.empty())
        {
            text += L"\t\t<ids>\n";
            for (const std::wstring& id : device.HardwareIds)
                AppendLeaf(text, L"\t\t\t", L"id", id);
            text += L"\t\t</ids>\n";
        }
        text += L"\t</device>\n";
    }
    text += L"</SimpleXMLElement>\n";
    return TextToUtf8(text.data(), text.size());
}

bool ReadDeviceCache(SimpleXMLElement& cache, int64_t bootTime, std::vector<DriverDeviceRecord>& devices,
                     InventoryCounts& counts)
{
    devices.clear();
    // Text that does not start with a number converts to 0, which the next check refuses.
    const int64_t time = _wtoi64(cache.GetAttribute(L"time").GetString());
    // With a boot time of 1000, a cache written at 999 is stale and one written at 1000 is used. A
    // refusal here leaves counts untouched, as they are reset only afterwards.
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
        // The cache does not hold the counts of the scan, so both numbers become the number of
        // devices taken.
        ++counts.entities;
        ++counts.signedDrivers;
    }
    return !devices.empty();
}
} // namespace drivefresh
