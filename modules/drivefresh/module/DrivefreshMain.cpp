// Drivefresh.dll's module object for the framework's entry points: a new
// object on every call, each with its own updater on the one state file.
#include "modules/drivefresh/module/DrivefreshCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    return ModuleInstance::New<drivefresh::CDrivefreshCheckModule>();
}
