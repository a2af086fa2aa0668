// The four exports of statbeacon.dll (foundation/identity/Tracker.h). Each is
// guarded: a caller never meets an exception of ours, only a null tracker.
#include "foundation/identity/Tracker.h"
#include "outside/crashhandler/include/ExportGuard.h"
#include "tracker/library/TrackerChoice.h"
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

// One reference for each tracker alive.
bool g_mainPinned = false;
bool g_kpiPinned = false;

tracker::TrackerBase* Pinned(tracker::TrackerBase* tracker, bool& pinned)
{
    pinned = tracker != nullptr && PinSelf();
    return tracker;
}

void Unpin(bool deleted, bool& pinned)
{
    // The caller still holds its own reference, so this one may go here.
    if (deleted && pinned)
    {
        pinned = false;
        FreeLibrary(g_self);
    }
}

tracker::TrackerLibrary& Library()
{
    static tracker::TrackerLibrary library(
        [] { return Pinned(tracker::MakeMainTracker(tracker::TrackerEnvironment::ForHost()), g_mainPinned); },
        [] { return Pinned(tracker::MakeKpiTracker(tracker::TrackerEnvironment::ForHost()), g_kpiPinned); });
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
        GuardedExportVoid(__func__, [] { Unpin(Library().DestroyMain(), g_mainPinned); });
    }
    ITracker* __stdcall GetKPITrackerInstance()
    {
        return GuardedExport<ITracker*>(__func__, nullptr, [] { return Library().GetKpi(); });
    }
    void __stdcall DestroyKPITrackerInstance()
    {
        GuardedExportVoid(__func__, [] { Unpin(Library().DestroyKpi(), g_kpiPinned); });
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
