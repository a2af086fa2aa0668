#pragma once
// Heatwatch.cfg: what a stop leaves for the next start, so the dashboard shows
// a temperature before the first reading. Section [Statistics], milli-degrees
// Celsius, and the kind of sensor they came from in double quotes:
//
//   [Statistics]
//   LastAvgValue=50000
//   LastMaxTemperature=60000
//   LastMinTemperature=45000
//   HardwareType="CPU_Pkg"
#include "modules/heatwatch/engine/SensorKinds.h"
#include "modules/heatwatch/engine/TemperatureSamples.h"

#include <string>

namespace heatwatch
{
// LastAvgValue, or kDefaultStoredAverage without a file or key, or when the
// stored value is no temperature (IsValidReading).
[[nodiscard]] int ReadStoredAverage(const std::wstring& file);
// Writes the samples' average and extremes and the kind's name; false when a write failed.
[[nodiscard]] bool WriteStatistics(const std::wstring& file, const TemperatureSamples& samples, SensorKind kind);
} // namespace heatwatch
