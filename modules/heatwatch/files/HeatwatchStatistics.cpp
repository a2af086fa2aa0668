/*
 * Reads the average that an earlier stop left in the ini file, and writes the figures of the
 * current one.
 */
#include "modules/heatwatch/files/HeatwatchStatistics.h"
#include "foundation/files/IniFileWrite.h"

#include "modules/common/regtools/TextRoutines.h"

#include <windows.h>

namespace heatwatch
{
namespace
{
constexpr const wchar_t* kSection = L"Statistics";
} // namespace

int ReadStoredAverage(const std::wstring& file)
{
    if (file.empty())
        return kDefaultStoredAverage;
    // The file holds milli-degrees but the check below takes degrees: 50000 is tested as 50.0.
    const int stored =
        static_cast<int>(GetPrivateProfileIntW(kSection, L"LastAvgValue", kDefaultStoredAverage, file.c_str()));
    // A value no sensor could have read (an older version stored such) is never shown.
    if (!IsValidReading(static_cast<float>(stored) / 1000.0f))
        return kDefaultStoredAverage;
    return stored;
}

bool WriteStatistics(const std::wstring& file, const TemperatureSamples& samples, SensorKind kind)
{
    // An empty path means there is no data folder. The module's WriteStatistics tells this case
    // from a failed write by the same empty path.
    if (file.empty())
        return false;
    IniFileWrite ini(file);
    ini.Set(kSection, L"LastAvgValue", std::to_wstring(samples.Average()));
    ini.Set(kSection, L"LastMaxTemperature", std::to_wstring(samples.Maximum()));
    ini.Set(kSection, L"LastMinTemperature", std::to_wstring(samples.Minimum()));
    // The kind names are plain ASCII, so widening them char by char keeps every letter.
    const std::string name = SensorKindName(kind);
    ini.Set(kSection, L"HardwareType", L"\"" + std::wstring(name.begin(), name.end()) + L"\"");
    return ini.Save();
}
} // namespace heatwatch
