/*
 * Turns a device class and a sensor name into a kind, and looks up the kind's name and threshold
 * in one table. ClassifySensor switches on the class first, so a name counts only within its own
 * class of device. The kind's number is both its rank and its index into the table.
 */
#include "modules/heatwatch/engine/SensorKinds.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace heatwatch
{
namespace
{
struct KindInfo
{
    const char* name;
    float threshold;
};

// Indexed by SensorKind, so the rows must stay in the enum's order: kGraphics is 8 and finds the
// ninth row, "GRAPHIC" with 105 degrees.
constexpr KindInfo kKinds[] = {
    {"CPU_Pkg", 85.0f},     {"CPU_Core", 90.0f},     {"CPU_Unknown", 88.0f},      {"CPU_Sensor", 90.0f},
    {"MOBO_Sensor", 70.0f}, {"MOBO_Unknown", 80.0f}, {"HDD_Sensor", 55.0f},       {"HDD_Unknown", 50.0f},
    {"GRAPHIC", 105.0f},    {"UNKNOWN", 91.0f},      {"NONE", kDefaultThreshold},
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // std::equal below reads as many characters of text as the prefix has, so a shorter text must
    // be turned away first.
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // std::tolower is undefined for negative values, which a plain char above 0x7F may have;
        // hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool StartsWithAnyNoCase(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [text](std::string_view prefix) { return StartsWithNoCase(text, prefix); });
}

const KindInfo& Info(SensorKind kind)
{
    // A number outside the enum gets the "NONE" row instead of reading past the table.
    const int index = (kind >= kCpuPackage && kind <= kNoSensor) ? kind : kNoSensor;
    return kKinds[index];
}
} // namespace

SensorKind ClassifySensor(int deviceClass, std::string_view sensorName)
{
    switch (deviceClass)
    {
    case kClassProcessor:
        if (StartsWithNoCase(sensorName, "Package"))
            return kCpuPackage;
        return StartsWithNoCase(sensorName, "Core") ? kCpuCore : kCpuUnknown;
    case kClassMainboard:
        // Ranks 3: behind the processor's own sensors, ahead of the other mainboard ones.
        if (StartsWithNoCase(sensorName, "CPUTIN"))
            return kCpuOnMainboard;
        return StartsWithAnyNoCase(sensorName, {"SYSTIN", "THRM", "TMPIN", "AUXTIN"}) ? kMainboardSensor
                                                                                      : kMainboardUnknown;
    case kClassDiskDrive:
        return StartsWithAnyNoCase(sensorName, {"Assembly", "Air Flow"}) ? kDiskSensor : kDiskUnknown;
    case kClassDisplayAdapter:
        return kGraphics;
    default:
        return kUnknownDevice;
    }
}

const char* SensorKindName(SensorKind kind)
{
    return Info(kind).name;
}

float SensorKindThreshold(SensorKind kind)
{
    return Info(kind).threshold;
}

const wchar_t* DeviceClassName(int deviceClass)
{
    switch (deviceClass)
    {
    case kClassProcessor:
        return L"Processor";
    case kClassDiskDrive:
        return L"DiskDrive";
    case kClassDisplayAdapter:
        return L"DisplayAdaptor";
    case kClassBattery:
        return L"Battery";
    case kClassMainboard:
        return L"MainBoard";
    case kClassMemoryModule:
        return L"MemModule";
    case kClassPowerSupply:
        return L"PowerSupplyUnit";
    default:
        return L"Unknown";
    }
}

bool IsValidReading(float celsius)
{
    // Both bounds are excluded, and NaN fails both comparisons.
    return celsius > -45.0f && celsius < 145.0f;
}
} // namespace heatwatch
