// Junksweep.dll: the module contract's entry points around CJunksweepCheckModule.
#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "framework/include/ModuleExports.h"

#include <new>

IModule* NewModule()
{
    return static_cast<IUndoResolveModule*>(new junksweep::CJunksweepCheckModule);
}
