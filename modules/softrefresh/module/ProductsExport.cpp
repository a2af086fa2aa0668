// The export through which the uninstall manager works on this DLL's one
// database. The caller does not own it; it lives while the module object does.
#include "modules/softrefresh/module/ProductsExport.h"
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"

#include "outside/crashhandler/include/ExportGuard.h"

extern "C" software::CSoftwareProducts* __stdcall GetSPInstance()
{
    return GuardedExport(__func__, static_cast<software::CSoftwareProducts*>(nullptr),
                         [] { return softrefresh::CSoftrefreshCheckModule::LiveProducts(); });
}
