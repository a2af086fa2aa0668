#pragma once
// Which main tracker an installation gets: the Universal Analytics tracker
// when its install.cfg has [UA] Enabled (0 too, which leaves it off), else the
// classic one. The KPI tracker always exists.
#include "tracker/core/TrackerBase.h"

namespace tracker
{
TrackerBase* MakeMainTracker(const TrackerEnvironment& environment);
TrackerBase* MakeKpiTracker(const TrackerEnvironment& environment);
} // namespace tracker
