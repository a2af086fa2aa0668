// The test copy's look at its object's database: binds it as a check would.
#include "modules/appremover/module/AppremoverGuiModule.h"

#include "outside/crashhandler/include/ExportGuard.h"

extern "C" void* __stdcall BoundDatabaseOfModule(IModule* module)
{
    return GuardedExport(__func__, static_cast<void*>(nullptr), [module]() -> void* {
        auto* appremover = dynamic_cast<appremover::CAppremoverGuiModule*>(module);
        if (appremover == nullptr)
            return nullptr;
        appremover->BindSoftwareDatabase();
        return appremover->Database();
    });
}
