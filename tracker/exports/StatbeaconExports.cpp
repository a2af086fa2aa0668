// The four exports of statbeacon.dll (foundation/identity/Tracker.h). Each is
// guarded: a caller never meets an exception of ours, only a null tracker.
#include "foundation/identity/Tracker.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/ExportGuard.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/library/TrackerLibrary.h"

#include <windows.h>

namespace
{
HMODULE g_self = nullptr;

// While a tracker lives its worker runs code of this library, so the library
// holds a reference to itself from the tracker's making to its deletion: a
// host that frees it without the last Destroy cannot unmap that code under
// the running worker.
bool PinSelf()
{
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&PinSelf), &module) !=
           FALSE;
}

bool g_mainPinned = false;

TrackerBase* MakeMainTracker()
{
    const std::wstring configPath = std::wstring(GetHostProgramFolder().GetString()) + L"install.cfg";
    if (ReadIniInt(L"UA", L"Enabled", -1, configPath.c_str()) != -1)
    {
        CrashHandlerTraceW(TraceLevel::kWarning,
                           L"Statbeacon: install.cfg configures the Universal Analytics tracker, which this library "
                           L"does not have: no main tracker");
        return nullptr;
    }
    g_mainPinned = PinSelf();
    return new ClassicTracker(TrackerEnvironment::ForHost());
}

TrackerLibrary& Library()
{
    static TrackerLibrary library(MakeMainTracker, [] { return static_cast<TrackerBase*>(nullptr); });
    return library;
}
} // namespace

extern "C"
{
    ITracker* __stdcall GetTrackerInstance()
    {
        return GuardedExport<ITracker*>(__func__, nullptr, [] { return Library().GetMain(); });
    }
    void __stdcall DestroyTrackerInstance()
    {
        GuardedExportVoid(__func__, [] {
            // The caller still holds its own reference, so this one may go here.
            if (Library().DestroyMain() && g_mainPinned)
            {
                g_mainPinned = false;
                FreeLibrary(g_self);
            }
        });
    }
    ITracker* __stdcall GetKPITrackerInstance()
    {
        return GuardedExport<ITracker*>(__func__, nullptr, [] { return Library().GetKpi(); });
    }
    void __stdcall DestroyKPITrackerInstance()
    {
        GuardedExportVoid(__func__, [] { (void)Library().DestroyKpi(); });
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        g_self = instance;
    }
    return TRUE;
}
