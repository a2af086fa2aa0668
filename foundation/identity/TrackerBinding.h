#pragma once
// The binding of the usage tracker library statbeacon.dll (Tracker.h). Each
// program and DLL holds its own binding; uses are counted, and every
// BindTracker (also a failed one) is paired with one UnbindTracker. Without
// the library tracking is off: every call below does nothing and answers false.
//
//   BindTracker(L"", 0, programPath, 0);     // at start; loads and configures both trackers
//   TrackEvent(L"CLICKS", L"REPORTDLG", L"OPENREPORT", L"", L"", 0);
//   UnbindTracker();                         // the last one frees the library
// Binds and unbinds happen on the main thread; TrackEvent from any thread.
//
// The library is loaded by its full path from the host program's folder and
// only with the maker's signature: never through the system's library search,
// whose current folder and PATH folders anyone can write to.
#include "foundation/text/KvString.h"

// True when the library, the tracker and the KPI tracker are bound; counts one
// use in every case. Of the two flags only the low byte counts.
bool BindTracker(const KvString& productName, int noKeepAlive, const KvString& initialPath, int sessionContinues);
// Drops one use; the last one destroys both trackers and frees the library (then true).
bool UnbindTracker();
// One usage event through the tracker; false when none is bound.
bool TrackEvent(const KvString& category, const KvString& action, const KvString& label, const KvString& value,
                const KvString& page, int once);
// The same through the KPI tracker; false when none is bound.
bool TrackKpiEvent(const KvString& category, const KvString& action, const KvString& label, const KvString& value,
                   const KvString& page, int once);
// The bound tracker's own answer; false when none is bound.
bool IsTrackingEnabled();
// Each queues one hit on the bound tracker; false when none is bound.
bool TrackStart();
bool TrackPage(const KvString& page);
bool TrackTransaction(const KvString& itemName, const KvString& itemCode, double price, const KvString& orderId,
                      int quantity);
// Allows or forbids tracking on the bound tracker; nothing without one.
void SetTrackingEnabled(bool enabled);
// The folder (ending in a backslash) the next bind loads the library from in
// place of the host program's folder; empty gives that folder back. Tests name
// a fixture folder here.
void SetTrackerLibraryFolder(const KvString& folder);
