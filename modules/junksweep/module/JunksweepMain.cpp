// Junksweep.dll: the module contract's entry points around CJunksweepCheckModule.
#include "modules/junksweep/module/JunksweepCheckModule.h"

#include "framework/include/ModuleExports.h"

#include <new>

extern "C" IModule* __stdcall CreateInstanceOfModule()
{
    try
    {
        return static_cast<IUndoResolveModule*>(new junksweep::CJunksweepCheckModule);
    }
    catch (...)
    {
        return nullptr;
    }
}
