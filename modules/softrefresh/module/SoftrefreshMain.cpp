// Softrefresh.dll: entry point 1 keeps one module object per DLL, and
// GetSPInstance lends its database to the uninstall manager; the other
// fourteen entry points are the framework's.
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"

#include "framework/include/ModuleExports.h"
#include "outside/crashhandler/include/ExportGuard.h"

extern "C" IModule* __stdcall CreateInstanceOfModule()
{
    return GuardedExport(__func__, static_cast<IModule*>(nullptr), [] {
        return static_cast<IModule*>(static_cast<IUndoResolveModule*>(
            softrefresh::CSoftrefreshCheckModule::Acquire(softrefresh::ModuleSeams{})));
    });
}
