// Softrefresh.dll's module object, one per DLL, for the framework's entry points.
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "framework/module/ModuleInstance.h"

IModule* NewModule()
{
    return ModuleInstance::Shared<softrefresh::CSoftrefreshCheckModule>(softrefresh::ModuleSeams{});
}
