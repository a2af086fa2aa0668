// Entry point 15 of modules with their own page. It takes the IGuiModule part
// of the object, not the IModule pointer.
#include "framework/include/ModuleExports.h"

#include "outside/crashhandler/include/ExportGuard.h"

extern "C" INT_PTR __stdcall GetGUICtrlOfModule(IGuiModule* gui)
{
    return GuardedExport(__func__, gui, ModuleEntry::kGuiFailure,
                         [](IGuiModule* g) { return reinterpret_cast<INT_PTR>(g->GetGUICtrl()); });
}
