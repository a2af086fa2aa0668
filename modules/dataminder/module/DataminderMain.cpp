// Dataminder.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/dataminder/module/DataminderGuiModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    // One object per call: the shipped seams read the machine itself.
    return ModuleInstance::New<dataminder::CDataminderGuiModule>(dataminder::ModuleSeams{});
}
