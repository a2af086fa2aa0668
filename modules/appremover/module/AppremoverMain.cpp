// Appremover.dll's module object: a new one for every CreateInstanceOfModule.
#include "modules/appremover/module/AppremoverGuiModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    auto* module = new appremover::CAppremoverGuiModule();
    module->AddRef();
    return static_cast<IUndoResolveModule*>(module);
}
