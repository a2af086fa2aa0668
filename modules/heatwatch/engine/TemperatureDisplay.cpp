/*
 * Remembers the last temperature presented and rebuilds text and level only when it changes.
 */
#include "modules/heatwatch/engine/TemperatureDisplay.h"

#include "modules/common/monitoring/MonitoringModule.h"
#include "modules/heatwatch/engine/TemperatureText.h"

namespace heatwatch
{
float TemperatureDisplay::Present(float celsius, float threshold)
{
    if (celsius != m_last)
    {
        m_last = celsius;
        m_level = monitoring::ThresholdRatio(celsius, threshold);
        m_text = FormatTemperature(celsius, m_celsius);
    }
    return InUnit(celsius, m_celsius);
}

void TemperatureDisplay::Forget()
{
    // No valid reading equals -1234, so the next Present of one sees a change.
    m_last = kNoValue;
}
} // namespace heatwatch
