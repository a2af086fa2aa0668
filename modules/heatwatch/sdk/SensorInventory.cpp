/*
 * Puts the sensor library's state into the log in two independent steps. LogInitResult turns an
 * init's error code into a yes or no and logs a line for each failure. LogSensorInventory then
 * walks devices and temperature sensors through the client, logs what each reports, and keeps a
 * running count and maximum of the valid readings for its last line. Only the count is returned.
 */
#include "modules/heatwatch/sdk/SensorInventory.h"

#include "modules/heatwatch/engine/SensorKinds.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>

namespace heatwatch
{
namespace
{
// Below any valid reading, so a machine without one shows it plainly.
constexpr int kNoValidValue = -2345;
} // namespace

bool LogInitResult(regtools::MyLogfile& log, int errorCode, int extendedCode)
{
    switch (errorCode)
    {
    case CpuIdSdk::kErrorNone:
        return true;
    case CpuIdSdk::kErrorDriver:
        log.Print(TraceLevel::kError, "Driver error 0x%X.", static_cast<unsigned>(errorCode));
        return false;
    case CpuIdSdk::kErrorVirtualMachine:
        log.Print(TraceLevel::kError, "Error, Virtual machine detected.");
        return false;
    case CpuIdSdk::kErrorMutexLocked:
        log.Print(TraceLevel::kError, "Error, SDK mutex locked.");
        return false;
    default:
        // The extended code is printed only when it is set, so the line does not show a
        // meaningless zero.
        if (extendedCode != 0)
            log.Print(TraceLevel::kError, "Error code 0x%X, extended code: 0x%X", static_cast<unsigned>(errorCode),
                      static_cast<unsigned>(extendedCode));
        else
            log.Print(TraceLevel::kError, "Error code 0x%X", static_cast<unsigned>(errorCode));
        return false;
    }
}

int LogSensorInventory(const CpuIdSdkClient& client, regtools::MyLogfile& log,
                       const std::function<bool()>& stopRequested)
{
    // An empty stopRequested means the listing cannot be stopped. Both loops test this, so a stop
    // inside a device's sensors ends the device loop as well.
    const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    int valid = 0;
    int highest = kNoValidValue;
    const int devices = client.DeviceCount();
    log.Print(kInventoryLevel, "Device count: %d", devices);
    for (int device = 0; device < devices && !stopped(); ++device)
    {
        log.Print(kInventoryLevel, "Device%02d Class: %ls Name: %s", device,
                  DeviceClassName(client.DeviceClass(device)), client.DeviceName(device).c_str());
        const int sensors = client.SensorCount(device, kSensorClassTemperature);
        log.Print(kInventoryLevel, "  Sensor count: %d", sensors);
        for (int sensor = 0; sensor < sensors && !stopped(); ++sensor)
        {
            SdkSensorInfo info;
            if (!client.SensorInfo(device, sensor, kSensorClassTemperature, info))
            {
                // A sensor that cannot be read is logged and passed over; it counts neither as
                // valid nor towards the maximum, and the next one is still tried.
                log.Print(TraceLevel::kError, "\t\tSensor%02d%02d Error GetSensorInfos", device, sensor);
                continue;
            }
            log.Print(kInventoryLevel, "\tSensor%02d%02d Name: %s", device, sensor,
                      info.name.empty() ? "Unknown" : info.name.c_str());
            log.Print(kInventoryLevel, "\t\tValue: %d", static_cast<int>(info.value));
            log.Print(kInventoryLevel, "\t\tRawValue: %d", info.rawValue);
            log.Print(kInventoryLevel, "\t\tMinValue: %d", static_cast<int>(info.minimum));
            log.Print(kInventoryLevel, "\t\tMaxValue: %d", static_cast<int>(info.maximum));
            if (IsValidReading(info.value))
            {
                ++valid;
                // The cast cuts off the fraction: valid readings of 45.6 and 71.9 give a count of
                // 2 and a maximum of 71. An invalid reading must not get here, or one absurd value
                // would become the maximum.
                highest = std::max(highest, static_cast<int>(info.value));
            }
            else
            {
                log.Print(TraceLevel::kError, "\tValue out of range !!!");
            }
        }
    }
    // Reached after a stop too, and then it sums up only the sensors read by that time. With no
    // devices it shows 0 valid sensors and -2345.
    log.Print(kInventoryLevel, "Found %d valid sensors, max value: %d", valid, highest);
    return valid;
}
} // namespace heatwatch
