// The library's two exports: one cockpit per process, counted by its uses.
#include "cockpit/entry/Cockpit.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/crashhandler/include/ExportGuard.h"

namespace
{
// Called from the host's main thread only, as the contract says.
int g_uses = 0;
cockpit::CCockpit* g_cockpit = nullptr;
} // namespace

extern "C" ICockpit* __stdcall CreateCockpit()
{
    return GuardedExport(__func__, static_cast<ICockpit*>(nullptr), []() -> ICockpit* {
        ++g_uses;
        if (g_cockpit == nullptr)
            g_cockpit = new cockpit::CCockpit;
        return g_cockpit;
    });
}

extern "C" void __stdcall DestroyCockpit()
{
    GuardedExportVoid(__func__, [] {
        if (g_uses-- <= 1 && g_cockpit != nullptr)
        {
            cockpit::CCockpit* cockpit = g_cockpit;
            g_cockpit = nullptr;
            delete cockpit;
        }
    });
}
