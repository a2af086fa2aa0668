/*
 * Walks the devices and their temperature sensors in the library's order and offers each
 * successful reading to a BestSensorSearch, which does the choosing. Failed reads are skipped.
 */
#include "modules/heatwatch/sdk/SdkSensorSearch.h"

namespace heatwatch
{
BestSensorSearch SearchBestSensor(const CpuIdSdkClient& client, const std::function<bool()>& stopRequested)
{
    BestSensorSearch search;
    const int devices = client.DeviceCount();
    for (int device = 0; device < devices; ++device)
    {
        const int deviceClass = client.DeviceClass(device);
        const int sensors = client.SensorCount(device, kSensorClassTemperature);
        for (int sensor = 0; sensor < sensors; ++sensor)
        {
            // A stop returns what was offered so far, so the result may cover only some sensors.
            if (stopRequested && stopRequested())
                return search;
            SdkSensorInfo info;
            if (client.SensorInfo(device, sensor, kSensorClassTemperature, info))
                search.Offer(device, sensor, deviceClass, info.name, info.value);
        }
    }
    return search;
}
} // namespace heatwatch
