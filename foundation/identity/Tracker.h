#pragma once
// The usage tracker library statbeacon.dll as its callers see it. The library
// is loaded by bare name at run time; without it tracking is off.
//
//   ITracker* tracker = GetTrackerInstance();     // counts one use; null: no tracker
//   tracker->Initialize(L"C:\\Altivo\\");         // reads install.cfg beside that path
//   tracker->TrackEvent(L"PROGRAM", L"STARTED", L"", L"", L"", 0);   // queued, returns at once
//   DestroyTrackerInstance();                     // the last use deletes the trackers
// GetKPITrackerInstance / DestroyKPITrackerInstance do the same for the KPI tracker.
//
// The table is in the order callers use its slots: never reorder it. Texts are
// copied during each call; no C++ object crosses the boundary.

class ITracker
{
  public:
    // Reads the tracker's configuration (install.cfg beside the path) afresh.
    virtual void Initialize(const wchar_t* initialPath) = 0;
    // An empty name: the product name of the configuration or the module.
    virtual void SetProduct(const wchar_t* productName) = 0;
    // Allows or forbids tracking and stores the choice in install.cfg [install] tracking.
    virtual void SetEnabled(bool enabled) = 0;
    // Set: the periodic start hit is not sent again.
    virtual void SetNoKeepAlive(int noKeepAlive) = 0;
    // Set: the current visit goes on instead of a new one.
    virtual void SetSessionContinues(int sessionContinues) = 0;
    // Queues one event; a value that is not a number is dropped. Any thread.
    virtual void TrackEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                            const wchar_t* page, int once) = 0;
};

namespace Statbeacon
{
constexpr const wchar_t* kLibraryName = L"statbeacon.dll";
constexpr const char* kGetTrackerName = "GetTrackerInstance";
constexpr const char* kDestroyTrackerName = "DestroyTrackerInstance";
constexpr const char* kGetKpiTrackerName = "GetKPITrackerInstance";
constexpr const char* kDestroyKpiTrackerName = "DestroyKPITrackerInstance";
using GetInstance = ITracker*(__stdcall*)();
using DestroyInstance = void(__stdcall*)();
} // namespace Statbeacon
