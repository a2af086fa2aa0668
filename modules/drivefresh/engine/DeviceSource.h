#pragma once
// Where the inventory's rows come from: the Plug and Play devices, their
// signed drivers, and the driver dates SetupAPI lists for a device. The real
// source reads WMI and SetupAPI; tests hand in rows of their own.
#include "modules/drivefresh/engine/DriverRecords.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace drivefresh
{
struct EntityRow
{
    std::wstring DeviceId;
    std::wstring Caption;
    std::vector<std::wstring> HardwareIds;
};

struct SignedDriverRow
{
    std::wstring DeviceId;
    std::wstring DeviceClass;
    std::wstring DriverVersion;
    int64_t DriverDate = kUnknownTime;
};

// Made and used on one thread: a WMI connection belongs to the thread that opened it.
class IDeviceSource
{
  public:
    virtual ~IDeviceSource() = default;
    // False when the devices cannot be read at all.
    [[nodiscard]] virtual bool ReadEntities(std::vector<EntityRow>& rows) = 0;
    virtual void ReadSignedDrivers(std::vector<SignedDriverRow>& rows) = 0;
    // The latest date of the drivers listed for the device instance; kUnknownTime when none is listed.
    virtual int64_t ListedDriverDate(const std::wstring& instanceId) = 0;
};

using DeviceSourceFactory = std::function<std::unique_ptr<IDeviceSource>()>;

// WMI's Win32_PNPEntity and Win32_PNPSignedDriver, and SetupAPI's compatible-driver lists.
std::unique_ptr<IDeviceSource> MakeSystemDeviceSource();
} // namespace drivefresh
