// Dataminder.dll's module object for the framework's entry points
// (framework/exports/), which guard every call: NewModule may throw.
#include "modules/dataminder/module/DataminderGuiModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    // One object per call: the shipped seams read the machine itself.
    auto* module = new dataminder::CDataminderGuiModule(dataminder::ModuleSeams{});
    module->AddRef();
    return static_cast<IUndoResolveModule*>(module);
}
