/*
 * Loads the usage tracker library on the first bind, fetches its two trackers and forwards calls
 * to them. BindTracker goes through EnsureLibrary and FetchTracker while the use count is zero;
 * UnbindTracker undoes this when the count falls back to zero. The tracking functions test a
 * module-wide pointer and pass their texts on, so outside a binding they do nothing. No lock
 * guards these globals: other threads must have stopped tracking before the last unbind.
 */
#include "foundation/identity/TrackerBinding.h"

#include "foundation/identity/Tracker.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/system/TrustedLibrary.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace
{
// Per program or DLL; binds and unbinds happen at start-up and shutdown.
// The library is freed by the last unbind, after its instances are destroyed,
// never by a static owner: that would free it while the process detaches.
HMODULE g_library = nullptr;
// Both trackers belong to the library: they are given back through its destroy exports, never
// deleted here, and are valid only while it stays loaded.
ITracker* g_tracker = nullptr;
ITracker* g_kpiTracker = nullptr;
int g_uses = 0;
std::wstring g_folder; // empty: the host program's folder

// Bits above the low byte are ignored: 0x100 counts as not set, 0x101 as set.
bool IsSet(int flag)
{
    return (flag & 0xFF) != 0;
}

// The cast is unchecked, so Proc must match the export's real signature and calling convention.
// Without a library or the export the result is null.
template <typename Proc> Proc TrackerEntry(const char* name)
{
    return g_library ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(g_library, name))) : nullptr;
}

// A library without all four entries is freed at once: a tracker it made could
// not be destroyed, or the two trackers would be bound by halves.
void EnsureLibrary()
{
    if (g_library)
        return;
    // The parts are joined without a separator, so the folder must already end in a backslash.
    const std::wstring path =
        (g_folder.empty() ? std::wstring(GetHostProgramFolder().GetString()) : g_folder) + Statbeacon::kLibraryName;
    // Not shipped is tracking off, not a refusal worth a log line.
    if (!FileExists(CString(path.c_str())))
        return;
    UniqueLibrary library(LoadTrustedLibrary(KvOSAL::KvPath(path.c_str())));
    if (!library)
        return;
    for (const char* required : {Statbeacon::kGetTrackerName, Statbeacon::kDestroyTrackerName,
                                 Statbeacon::kGetKpiTrackerName, Statbeacon::kDestroyKpiTrackerName})
    {
        if (GetProcAddress(library.Get(), required) == nullptr)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: usage tracker %ls refused: no export %hs",
                               Statbeacon::kLibraryName, required);
            return;
        }
    }
    // From here the global owns the module, and only the last unbind frees it. Without the release
    // the local owner would unload it on return.
    g_library = library.Release();
}

// Fetches one tracker and configures it. The configuration is read first, so the product name and
// flags are applied after it. An empty text or an unset flag skips its call and leaves the
// tracker's own setting; a flag is never switched off here.
ITracker* FetchTracker(const char* exportName, const KvString& productName, int noKeepAlive,
                       const KvString& initialPath, int sessionContinues)
{
    const auto getInstance = TrackerEntry<Statbeacon::GetInstance>(exportName);
    ITracker* tracker = getInstance ? getInstance() : nullptr;
    if (!tracker)
        return nullptr;
    if (!initialPath.IsEmpty())
        tracker->Initialize(initialPath.GetString());
    if (!productName.IsEmpty())
        tracker->SetProduct(productName.GetString());
    if (IsSet(sessionContinues))
        tracker->SetSessionContinues(true);
    if (IsSet(noKeepAlive))
        tracker->SetNoKeepAlive(true);
    return tracker;
}

void CallExport(const char* name)
{
    if (const auto destroy = TrackerEntry<Statbeacon::DestroyInstance>(name))
        destroy();
}
} // namespace

bool BindTracker(const KvString& productName, int noKeepAlive, const KvString& initialPath, int sessionContinues)
{
    // Only the first bind loads and configures. Later ones just add a use, so their arguments have
    // no effect, and a failed first bind is not tried again until the count is back at zero.
    if (g_uses == 0)
    {
        EnsureLibrary();
        if (!g_tracker)
            g_tracker =
                FetchTracker(Statbeacon::kGetTrackerName, productName, noKeepAlive, initialPath, sessionContinues);
        if (!g_kpiTracker)
            g_kpiTracker =
                FetchTracker(Statbeacon::kGetKpiTrackerName, productName, noKeepAlive, initialPath, sessionContinues);
    }
    ++g_uses;
    // False can also mean half a success: if only the KPI tracker is missing, TrackEvent still
    // works.
    return g_library && g_tracker && g_kpiTracker;
}

bool UnbindTracker()
{
    // After two binds the first unbind goes from 2 to 1 and stops here; the second reaches 0 and
    // releases everything.
    if (--g_uses >= 1)
        return false;
    // An unbind too many must not keep the next bind from binding.
    g_uses = 0;
    if (g_library)
    {
        // Both destroy calls must come before FreeLibrary, since their code lies in the library.
        CallExport(Statbeacon::kDestroyTrackerName);
        CallExport(Statbeacon::kDestroyKpiTrackerName);
        FreeLibrary(g_library);
    }
    // Cleared pointers turn later tracking calls into no-ops and make the next bind load afresh.
    g_library = nullptr;
    g_tracker = nullptr;
    g_kpiTracker = nullptr;
    return true;
}

bool TrackEvent(const KvString& category, const KvString& action, const KvString& label, const KvString& value,
                const KvString& page, int once)
{
    ITracker* tracker = g_tracker;
    if (!tracker)
        return false;
    tracker->TrackEvent(category.GetString(), action.GetString(), label.GetString(), value.GetString(),
                        page.GetString(), once);
    // True says only that a bound tracker was given the event, not that it was sent.
    return true;
}

bool TrackKpiEvent(const KvString& category, const KvString& action, const KvString& label, const KvString& value,
                   const KvString& page, int once)
{
    // Uses the same interface method as TrackEvent, but on the other instance, so either can work
    // without the other.
    ITracker* tracker = g_kpiTracker;
    if (!tracker)
        return false;
    tracker->TrackEvent(category.GetString(), action.GetString(), label.GetString(), value.GetString(),
                        page.GetString(), once);
    return true;
}

bool IsTrackingEnabled()
{
    ITracker* tracker = g_tracker;
    // False covers both a missing tracker and one that is switched off.
    return tracker && tracker->IsEnabled();
}

bool TrackStart()
{
    ITracker* tracker = g_tracker;
    if (!tracker)
        return false;
    tracker->TrackStart();
    return true;
}

bool TrackPage(const KvString& page)
{
    ITracker* tracker = g_tracker;
    if (!tracker)
        return false;
    tracker->TrackPage(page.GetString());
    return true;
}

bool TrackTransaction(const KvString& itemName, const KvString& itemCode, double price, const KvString& orderId,
                      int quantity)
{
    ITracker* tracker = g_tracker;
    if (!tracker)
        return false;
    tracker->TrackTransaction(itemName.GetString(), itemCode.GetString(), price, orderId.GetString(), quantity);
    return true;
}

void SetTrackingEnabled(bool enabled)
{
    // Reaches only the plain tracker; the KPI tracker gets no call from here.
    if (g_tracker)
        g_tracker->SetEnabled(enabled);
}

void SetTrackerLibraryFolder(const KvString& folder)
{
    // Only stored here and read when a library is loaded, so a library already bound stays in use
    // until its last unbind.
    g_folder = folder.GetString();
}
