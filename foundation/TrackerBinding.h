#pragma once
// The binding point of the usage tracker. The tracker library is not part of
// this build yet, so no tracker is ever bound: tracking is off, BindTracker
// answers false and TrackEvent sends nothing and answers false. Callers pair
// every BindTracker with one UnbindTracker, as they will with the tracker.
#include "KvString.h"

// True when a tracker is bound; counts one use in every case.
bool BindTracker(const KvString& productName, int noKeepAlive, const KvString& initialPath, int sessionContinues);
// Drops one use; true when the last one was dropped.
bool UnbindTracker();
// Sends one usage event through the bound tracker; false when none is bound.
bool TrackEvent(const KvString& category, const KvString& action, const KvString& label, const KvString& value,
                const KvString& page, int once);
