#pragma once
// What the tuning page shows, read off the optimizer in one go on the page's
// worker: every cluster's state with the settings it has not optimal (their
// current and optimal values as text), whether any cluster can be put back,
// and the count of settings not optimal. Reading current values may run a
// command or read a file, so the user-interface thread never does it.
#include "modules/netboost/engine/InternetOptimizer.h"

#include <string>
#include <vector>

namespace netboost
{
// Why a setting shown is not optimal, or not known to be.
enum class SettingHold
{
    Changeable, // not optimal: an optimise changes it
    ReadOnly,   // not optimal only where it may not be changed (a read-only file)
    Unknown,    // whether it is optimal is not known: its check did not reach its source
};

struct SettingLine
{
    std::wstring name;
    std::wstring description;
    std::wstring current; // empty when it could not be read
    std::wstring optimal;
    SettingHold hold = SettingHold::Changeable;
};

struct ClusterSnapshot
{
    const CSettingCluster* cluster = nullptr;
    int state = 0;
    std::vector<SettingLine> notOptimal; // in the cluster's order, the held ones among them
    // Settings shown that no optimise changes (read-only or not known).
    [[nodiscard]] bool HasHeld() const;
};

struct TuningSnapshot
{
    bool taken = false;
    std::vector<ClusterSnapshot> clusters;
    bool anyResettable = false;
    int wrongSettings = 0;

    [[nodiscard]] const ClusterSnapshot* Find(const CSettingCluster* cluster) const;
};

// Checks every cluster again and reads the result, all under the optimizer's lock.
[[nodiscard]] TuningSnapshot CheckAndSnapshot(CInternetOptimizer& optimizer);
} // namespace netboost
