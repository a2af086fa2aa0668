#pragma once
// The device inventory: entity rows joined with their signed-driver rows,
// each driver given its date, and the devices without a usable date left out.
// The cache dudevices.log keeps the result until the next system start.
#include "modules/drivefresh/engine/DeviceSource.h"
#include "modules/drivefresh/engine/DriverRecords.h"

#include "foundation/xml/SimpleXMLElement.h"

#include <functional>
#include <string>

namespace drivefresh
{
constexpr wchar_t kDeviceCacheVersion[] = L"5";
constexpr int kFirstTrustedDay = 13;

struct InventoryCounts
{
    int entities = 0;
    int signedDrivers = 0;
};

// The date a signed driver counts with. A WMI date from the 13th of a month
// on cannot have its day and month mixed up, so it stands; an earlier one
// gives way to the date SetupAPI lists (asked only then), and stays when
// SetupAPI lists none. An unknown WMI date takes the listed one.
int64_t ChooseDriverDate(int64_t wmiDate, const std::function<int64_t()>& listedDate);

// Reads the source into devices (emptied first). progress gets 0, 30 and 60.
// counts.entities is left as it was when the source has no entity row.
void ScanDeviceSource(IDeviceSource& source, std::vector<DriverDeviceRecord>& devices, InventoryCounts& counts,
                      const std::function<void(int)>& progress);

// The cache file's bytes for the devices, written at the time now: the text
// the element tree writes for it, made without a tree (thousands of devices).
std::string DeviceCacheBytes(const std::vector<DriverDeviceRecord>& devices, int64_t now);
// The devices of a cache document written no earlier than bootTime; false
// (devices empty) for a stale, foreign or empty one. Devices without a name
// or an id are not taken; counts get the number taken.
bool ReadDeviceCache(SimpleXMLElement& cache, int64_t bootTime, std::vector<DriverDeviceRecord>& devices,
                     InventoryCounts& counts);
} // namespace drivefresh
