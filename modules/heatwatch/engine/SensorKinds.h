#pragma once
// What Heatwatch makes of one temperature sensor: its kind, told by the
// device's class and the sensor's name, and the kind's warning threshold.
// Pure: the module asks it for every sensor the sensor library lists.
//
//   const SensorKind kind = ClassifySensor(deviceClass, sensorName);
//   if (IsValidReading(value) && kind < bestKind) ...
//
// The lower the kind, the better it tells the machine's heat: a processor
// package sensor beats a core sensor, which beats any mainboard sensor.
#include <string_view>

namespace heatwatch
{
enum SensorKind : int
{
    kCpuPackage = 0,
    kCpuCore = 1,
    kCpuUnknown = 2,
    kCpuOnMainboard = 3,
    kMainboardSensor = 4,
    kMainboardUnknown = 5,
    kDiskSensor = 6,
    kDiskUnknown = 7,
    kGraphics = 8,
    kUnknownDevice = 9,
    kNoSensor = 10,
};

// Device classes as the sensor library numbers them.
constexpr int kClassProcessor = 4;
constexpr int kClassDiskDrive = 16;
constexpr int kClassDisplayAdapter = 32;
constexpr int kClassBattery = 128;
constexpr int kClassMainboard = 1024;
constexpr int kClassMemoryModule = 2048;
constexpr int kClassPowerSupply = 4096;
// The library's sensor class of temperatures.
constexpr int kSensorClassTemperature = 512;

// Before any sensor is chosen.
constexpr float kDefaultThreshold = 90.0f;

[[nodiscard]] SensorKind ClassifySensor(int deviceClass, std::string_view sensorName);
// The name written to the log and to the statistics file ("CPU_Pkg", ... "NONE").
[[nodiscard]] const char* SensorKindName(SensorKind kind);
// Degrees Celsius above which the kind's reading warns.
[[nodiscard]] float SensorKindThreshold(SensorKind kind);
// The class's name in the inventory log ("Processor", ... "Unknown").
[[nodiscard]] const wchar_t* DeviceClassName(int deviceClass);
// A reading outside (-45, 145) °C is a broken or absent sensor, never a temperature.
[[nodiscard]] bool IsValidReading(float celsius);
} // namespace heatwatch
