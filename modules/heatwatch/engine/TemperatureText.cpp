/*
 * Picks the unit from the language code and writes a temperature in it as a whole number.
 */
#include "modules/heatwatch/engine/TemperatureText.h"

namespace heatwatch
{
bool UsesFahrenheit(std::wstring_view languageCode)
{
    const size_t found = languageCode.find(L"_US");
    return found != std::wstring_view::npos && found >= 1;
}

float InUnit(float celsius, bool celsiusUnit)
{
    return celsiusUnit ? celsius : celsius * 1.8f + 32.0f;
}

const wchar_t* UnitText(bool celsiusUnit)
{
    return celsiusUnit ? L"\u00B0C" : L"\u00B0F";
}

std::wstring FormatTemperature(float celsius, bool celsiusUnit)
{
    // 50 °C is 122.0 in Fahrenheit; 0.5 more makes 122.5, which the cast cuts to 122.
    const int whole = static_cast<int>(InUnit(celsius, celsiusUnit) + 0.5f);
    return std::to_wstring(whole) + UnitText(celsiusUnit);
}
} // namespace heatwatch
