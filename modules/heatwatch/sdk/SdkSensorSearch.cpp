#include "modules/heatwatch/sdk/SdkSensorSearch.h"

heatwatch::BestSensorSearch SearchBestSensor(const CpuIdSdkClient& client, const std::function<bool()>& stopRequested)
{
    heatwatch::BestSensorSearch search;
    const int devices = client.DeviceCount();
    for (int device = 0; device < devices; ++device)
    {
        const int deviceClass = client.DeviceClass(device);
        const int sensors = client.SensorCount(device, heatwatch::kSensorClassTemperature);
        for (int sensor = 0; sensor < sensors; ++sensor)
        {
            if (stopRequested && stopRequested())
                return search;
            SdkSensorInfo info;
            if (client.SensorInfo(device, sensor, heatwatch::kSensorClassTemperature, info))
                search.Offer(device, sensor, deviceClass, info.name, info.value);
        }
    }
    return search;
}
