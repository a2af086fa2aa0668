#pragma once
// How Heatwatch words a temperature: degrees Fahrenheit for a user whose
// language code names the United States, Celsius everywhere else.
//
//   const bool celsius = !UsesFahrenheit(GetUserLanguageCode());
//   result = FormatTemperature(averageCelsius, celsius);   // "50°C", "122°F"
#include <string>
#include <string_view>

namespace heatwatch
{
// True for a code like "en_US": "_US" after its first character.
[[nodiscard]] bool UsesFahrenheit(std::wstring_view languageCode);
[[nodiscard]] float InUnit(float celsius, bool celsiusUnit);
[[nodiscard]] const wchar_t* UnitText(bool celsiusUnit);
// The value in the unit rounded half up to a whole number, then the unit.
[[nodiscard]] std::wstring FormatTemperature(float celsius, bool celsiusUnit);
} // namespace heatwatch
