#pragma once
// The best sensor among all the sensor library lists, read through an
// initialised client. The stop check runs between sensors, so a host that ends
// the searching thread does not wait for a machine with many devices.
#include "modules/heatwatch/engine/BestSensor.h"
#include "modules/heatwatch/sdk/CpuIdSdkClient.h"

#include <functional>

namespace heatwatch
{
[[nodiscard]] BestSensorSearch SearchBestSensor(const CpuIdSdkClient& client,
                                                const std::function<bool()>& stopRequested);
} // namespace heatwatch
