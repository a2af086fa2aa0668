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
// The table is the library's own: twelve slots in this order, which no side
// may change. Texts are zero-terminated and may be null; the tracker copies
// them during the call, and no C++ object crosses the boundary. There is no
// destructor: only the library deletes a tracker.

class ITracker
{
  public:
    // The library's answer is 8450.
    virtual int GetInterfaceVersion() = 0;
    // True while the tracker sends hits.
    virtual bool IsEnabled() = 0;
    // Allows or forbids tracking and stores the choice for the user and in install.cfg [install] tracking.
    virtual void SetEnabled(bool enabled) = 0;
    // Queues the start hit of a visit.
    virtual void TrackStart() = 0;
    // Reads the tracker's configuration (install.cfg beside the path) afresh.
    virtual void Initialize(const wchar_t* initialPath) = 0;
    // Set: the periodic start hit is not sent again.
    virtual void SetNoKeepAlive(bool noKeepAlive) = 0;
    // Set: the current visit goes on instead of a new one.
    virtual void SetSessionContinues(bool sessionContinues) = 0;
    // Queues one event; null or empty texts take the tracker's defaults.
    virtual void TrackEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label,
                                const wchar_t* value, const wchar_t* page) = 0;
    // Queues one event; a value that is not a number is dropped. Any thread.
    virtual void TrackEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                            const wchar_t* page, int once) = 0;
    // Queues one page view.
    virtual void TrackPage(const wchar_t* page) = 0;
    // Queues a sale of quantity items at price each.
    virtual void TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price,
                                  const wchar_t* orderId, int quantity) = 0;
    // An empty name: the product name of the configuration or the module.
    virtual void SetProduct(const wchar_t* productName) = 0;

  protected:
    ~ITracker() = default;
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
