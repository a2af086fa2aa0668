// Netwatch.dll's module object for the framework's entry points 1 and 2, the
// only ones it exports: a new object on every call.
#include "modules/netwatch/module/NetwatchCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    return ModuleInstance::New<netwatch::CNetwatchCheckModule>(netwatch::ShippedSeams());
}
