// Appremover.dll's module object: a new one for every CreateInstanceOfModule.
#include "modules/appremover/module/AppremoverGuiModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    return ModuleInstance::New<appremover::CAppremoverGuiModule>();
}
