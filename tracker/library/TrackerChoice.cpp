/*
 * Makes the main and the KPI tracker on the heap; the caller owns the result.
 */
#include "tracker/library/TrackerChoice.h"

#include "foundation/paths/InstallConfig.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/kpi/KpiTracker.h"
#include "tracker/ua/UaTracker.h"

#include <new>

namespace tracker
{
TrackerBase* MakeMainTracker(const TrackerEnvironment& environment)
{
    // -1 stands for a missing entry, so both 0 and 1 choose this tracker.
    if (ReadIniInt(L"UA", L"Enabled", -1, environment.configPath.c_str()) != -1)
        return new (std::nothrow) UaTracker(environment);
    // Null when memory for the object runs out; an exception from the constructor still reaches
    // the caller.
    return new (std::nothrow) ClassicTracker(environment);
}

TrackerBase* MakeKpiTracker(const TrackerEnvironment& environment)
{
    return new (std::nothrow) KpiTracker(environment);
}
} // namespace tracker
