/*
 * Holds the latest readings as integers in a ring and averages them.
 */
#include "modules/heatwatch/engine/TemperatureSamples.h"

#include "modules/heatwatch/engine/SensorKinds.h"

#include <algorithm>
#include <cstdint>

namespace heatwatch
{
int ToMilliDegrees(float celsius)
{
    return static_cast<int>(celsius * 1000.0f);
}

bool TemperatureSamples::Add(float celsius, float reportedMinimum, float reportedMaximum)
{
    if (!IsValidReading(celsius))
        return false;
    m_samples[m_next] = ToMilliDegrees(celsius);
    // After the sixth reading m_next is back at 0, so the seventh overwrites the oldest.
    m_next = (m_next + 1) % kCapacity;
    m_count = std::min(m_count + 1, kCapacity);
    // An extreme the library got wrong is replaced by the reading itself.
    m_minimum = std::min(m_minimum, ToMilliDegrees(IsValidReading(reportedMinimum) ? reportedMinimum : celsius));
    m_maximum = std::max(m_maximum, ToMilliDegrees(IsValidReading(reportedMaximum) ? reportedMaximum : celsius));
    return true;
}

int TemperatureSamples::Average() const
{
    if (m_count == 0)
        return m_storedAverage;
    int64_t sum = 0;
    // The filled slots are 0 to m_count - 1 wherever m_next stands, because filling starts at 0
    // after a Reset.
    for (int i = 0; i < m_count; ++i)
        sum += m_samples[i];
    return static_cast<int>(sum / m_count);
}

void TemperatureSamples::Reset()
{
    m_samples.fill(0);
    m_count = 0;
    m_next = 0;
    // Start values that the first reading replaces: the smaller of INT_MAX and 45000 is 45000.
    m_minimum = INT_MAX;
    m_maximum = INT_MIN;
}
} // namespace heatwatch
