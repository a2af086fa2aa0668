/*
 * Keeps the best sensor offered so far and drops invalid readings before they are compared.
 */
#include "modules/heatwatch/engine/BestSensor.h"

namespace heatwatch
{
bool BestSensorSearch::Offer(int device, int sensor, int deviceClass, std::string_view name, float celsius)
{
    if (!IsValidReading(celsius))
        return false;
    const SensorKind kind = ClassifySensor(deviceClass, name);
    // The search starts at kNoSensor (10), so the first valid reading wins. At equal kind and
    // value the earlier sensor stays.
    const bool better = kind < m_best.kind || (kind == m_best.kind && celsius > m_best.value);
    if (!better)
        return false;
    m_best.previousSensor = m_best.sensor;
    m_best.kind = kind;
    m_best.device = device;
    m_best.sensor = sensor;
    m_best.value = celsius;
    m_best.threshold = SensorKindThreshold(kind);
    return true;
}
} // namespace heatwatch
