// Junksweep.dll: the module contract's entry points around CJunksweepCheckModule.
#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

#include <new>

IModule* NewModule()
{
    return ModuleInstance::New<junksweep::CJunksweepCheckModule>();
}
