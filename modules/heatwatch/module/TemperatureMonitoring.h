#pragma once
// Offered by the temperature monitor beside IMonitoringModule: the last
// average temperature in the user's unit, and a switch to degrees Celsius.
namespace heatwatch
{
class ITemperatureMonitoring
{
  public:
    // Reads the chosen sensor once; the average in the selected unit, -1.0 when busy.
    virtual float GetTemperature() = 0;
    virtual void UseCelsius() = 0;

  protected:
    ~ITemperatureMonitoring() = default;
};
} // namespace heatwatch
