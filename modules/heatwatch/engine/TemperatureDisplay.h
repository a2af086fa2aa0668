#pragma once
// What the dashboard reads of Heatwatch after each reading: the result text in
// the user's unit and the level, the temperature's ratio to the threshold in
// kelvin. Both change only when the temperature does, so a unit switched by
// UseCelsius shows from the next reading of another value on.
//
//   TemperatureDisplay display(!UsesFahrenheit(languageCode));
//   const float shown = display.Present(averageCelsius, threshold);  // in the user's unit
//   host reads display.Text(), display.Level()
#include <string>

namespace heatwatch
{
class TemperatureDisplay
{
  public:
    static constexpr float kNoValue = -1234.0f;

    explicit TemperatureDisplay(bool celsius) : m_celsius(celsius) {}

    // Takes degrees Celsius; returns the value in the selected unit.
    float Present(float celsius, float threshold);
    void UseCelsius() { m_celsius = true; }
    // The next Present writes text and level whatever its value (after a start or stop).
    void Forget();

    [[nodiscard]] bool IsCelsius() const { return m_celsius; }
    [[nodiscard]] const std::wstring& Text() const { return m_text; }
    [[nodiscard]] float Level() const { return m_level; }

  private:
    bool m_celsius;
    float m_last = kNoValue;
    std::wstring m_text;
    float m_level = 0.0f;
};
} // namespace heatwatch
