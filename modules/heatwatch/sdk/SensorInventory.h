#pragma once
// What Heatwatch writes to its log about the sensor library: the meaning of an
// init's error code, and an inventory of every device and temperature sensor,
// only so that a user's log shows what the machine offered.
//
//   if (!LogInitResult(log, errorCode, extendedCode)) count a failure;
//   const int valid = LogSensorInventory(client, log, stopRequested);
#include "modules/common/regtools/MyLogfile.h"
#include "modules/heatwatch/sdk/CpuIdSdkClient.h"

#include <functional>

namespace heatwatch
{
// Level of the inventory's lines; errors go at the trace log's error level.
constexpr int kInventoryLevel = 7;

// True for error code 0; any other code is logged ("Driver error 0x2.",
// "Error, SDK mutex locked.", ...) and answers false.
[[nodiscard]] bool LogInitResult(regtools::MyLogfile& log, int errorCode, int extendedCode);

// Logs every device and its temperature sensors over an initialised client,
// then the number of valid readings and the highest of them; returns that
// number. A stop request ends the listing where it is.
int LogSensorInventory(const CpuIdSdkClient& client, regtools::MyLogfile& log,
                       const std::function<bool()>& stopRequested);
} // namespace heatwatch
