#pragma once
// The last readings of the chosen sensor, in whole milli-degrees Celsius: a
// ring of six whose truncating mean is what Heatwatch shows, with the lowest
// and highest values the sensor library reported since the last reset.
//
//   TemperatureSamples samples(storedAverage);   // shown while nothing was read
//   samples.Add(reading, reportedMin, reportedMax);
//   const int average = samples.Average();
//   samples.Reset();                             // after a stop
#include <array>
#include <climits>

namespace heatwatch
{
// What a first start shows before any statistics were written.
constexpr int kDefaultStoredAverage = 28000;

// Degrees to whole milli-degrees, truncated toward zero.
[[nodiscard]] int ToMilliDegrees(float celsius);

class TemperatureSamples
{
  public:
    static constexpr int kCapacity = 6;

    explicit TemperatureSamples(int storedAverage = kDefaultStoredAverage) : m_storedAverage(storedAverage) {}

    // Takes a reading; false (nothing kept) for one that is no temperature
    // (IsValidReading: not finite, or outside -45..145 °C), so it is never
    // averaged, shown or stored. A reported extreme that is no temperature
    // counts as the reading.
    bool Add(float celsius, float reportedMinimum, float reportedMaximum);
    // The mean of the samples held, or the stored average while there are none.
    [[nodiscard]] int Average() const;
    [[nodiscard]] int Count() const { return m_count; }
    [[nodiscard]] int Minimum() const { return m_minimum; }
    [[nodiscard]] int Maximum() const { return m_maximum; }

    // The average a stop writes becomes the one shown until the next reading.
    void SetStoredAverage(int average) { m_storedAverage = average; }
    [[nodiscard]] int StoredAverage() const { return m_storedAverage; }
    // Forgets the samples and the extremes; keeps the stored average.
    void Reset();

  private:
    std::array<int, kCapacity> m_samples{};
    int m_count = 0;
    int m_next = 0;
    int m_minimum = INT_MAX;
    int m_maximum = INT_MIN;
    int m_storedAverage;
};
} // namespace heatwatch
