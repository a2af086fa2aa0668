// Heatwatch.dll's module object, one per process, for the framework's entry
// points 1 to 14 and the monitoring entry points 15 to 20.
#include "modules/heatwatch/module/HeatwatchCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    return ModuleInstance::Shared<heatwatch::CHeatwatchCheckModule>(heatwatch::HeatwatchSeams::Shipped());
}
