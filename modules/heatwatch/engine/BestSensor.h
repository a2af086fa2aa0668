#pragma once
// The choice of the one sensor Heatwatch reads: the best kind found on any
// device, and among sensors of that kind the hottest, wherever it sits. The
// search offers every sensor whose information it could read:
//
//   BestSensorSearch search;
//   for (each device d, each temperature sensor s)
//       search.Offer(d, s, ClassOf(d), NameOf(d, s), ValueOf(d, s));
//   if (search.Found()) Use(search.Best());
//
// A later device's sensor of the same kind wins only when it is hotter, so the
// order in which the library lists its devices does not pick the sensor.
#include "modules/heatwatch/engine/SensorKinds.h"

#include <string_view>

namespace heatwatch
{
struct ChosenSensor
{
    SensorKind kind = kNoSensor;
    int device = -1;
    int sensor = -1;
    // The sensor chosen before this one during the same search (logged).
    int previousSensor = -1;
    float value = 0.0f;
    float threshold = kDefaultThreshold;
};

class BestSensorSearch
{
  public:
    // True when this sensor is now the best one; invalid readings never are.
    bool Offer(int device, int sensor, int deviceClass, std::string_view name, float celsius);
    [[nodiscard]] bool Found() const { return m_best.kind != kNoSensor; }
    [[nodiscard]] const ChosenSensor& Best() const { return m_best; }

  private:
    ChosenSensor m_best;
};
} // namespace heatwatch
