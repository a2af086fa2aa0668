// Netwatch.dll's module object for the framework's entry points 1 and 2, the
// only ones it exports: a new object on every call.
#include "modules/netwatch/module/NetwatchCheckModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    return static_cast<IUndoResolveModule*>(new netwatch::CNetwatchCheckModule(netwatch::ShippedSeams()));
}
