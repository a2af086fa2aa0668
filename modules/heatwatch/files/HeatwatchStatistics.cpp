#include "modules/heatwatch/files/HeatwatchStatistics.h"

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
    const int stored =
        static_cast<int>(GetPrivateProfileIntW(kSection, L"LastAvgValue", kDefaultStoredAverage, file.c_str()));
    // A value no sensor could have read (an older version stored such) is never shown.
    if (!IsValidReading(static_cast<float>(stored) / 1000.0f))
        return kDefaultStoredAverage;
    return stored;
}

bool WriteStatistics(const std::wstring& file, const TemperatureSamples& samples, SensorKind kind)
{
    if (file.empty())
        return false;
    bool written = regtools::WriteIniInt(kSection, L"LastAvgValue", samples.Average(), file.c_str());
    written = regtools::WriteIniInt(kSection, L"LastMaxTemperature", samples.Maximum(), file.c_str()) && written;
    written = regtools::WriteIniInt(kSection, L"LastMinTemperature", samples.Minimum(), file.c_str()) && written;
    const std::string name = SensorKindName(kind);
    const std::wstring quoted = L"\"" + std::wstring(name.begin(), name.end()) + L"\"";
    written = WritePrivateProfileStringW(kSection, L"HardwareType", quoted.c_str(), file.c_str()) != FALSE && written;
    return written;
}
} // namespace heatwatch
