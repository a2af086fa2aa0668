// Softrefresh.dll's module object, one per DLL, for the framework's entry points.
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"

#include "framework/include/ModuleExports.h"

IModule* NewModule()
{
    return static_cast<IUndoResolveModule*>(softrefresh::CSoftrefreshCheckModule::Acquire(softrefresh::ModuleSeams{}));
}
