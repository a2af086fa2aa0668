/*
 * Turns the optimizer's live clusters into a copy of states and texts. CheckAndSnapshot runs the
 * check, then walks groups, clusters and settings and keeps the settings that are not optimal,
 * locked or unknown; Find and HasHeld answer from that copy alone.
 */
#include "modules/netboost/page/TuningSnapshot.h"

#include <mutex>

namespace netboost
{

// Matches by address and never looks into the cluster. The result points into this snapshot's
// vector, so it must not outlive the snapshot or a change to it.
const ClusterSnapshot* TuningSnapshot::Find(const CSettingCluster* cluster) const
{
    for (const ClusterSnapshot& each : clusters)
        if (each.cluster == cluster)
            return &each;
    return nullptr;
}

bool ClusterSnapshot::HasHeld() const
{
    for (const SettingLine& line : notOptimal)
        if (line.hold != SettingHold::Changeable)
            return true;
    return false;
}

TuningSnapshot CheckAndSnapshot(CInternetOptimizer& optimizer)
{
    // Held to the end, so that the count, states and values belong to the same check as far as
    // other threads take this lock too.
    const std::lock_guard<std::recursive_mutex> lock(optimizer.Lock());
    TuningSnapshot snapshot;
    snapshot.taken = true;
    snapshot.wrongSettings = optimizer.CheckSettings(nullptr);
    for (const ClusterGroup& group : optimizer.GetGroups())
    {
        for (const auto& cluster : group.clusters)
        {
            ClusterSnapshot each;
            each.cluster = cluster.get();
            each.state = cluster->GetState();
            snapshot.anyResettable = snapshot.anyResettable || each.state == CSettingCluster::kResettable;
            for (const auto& setting : cluster->GetSettings())
            {
                if (!setting->IsNotOptimal() && !setting->IsLocked() && !setting->IsUnknown())
                    continue;
                // Not optimal wins over the other two: such a setting counts as changeable even if
                // it is also locked or unknown.
                const SettingHold hold = setting->IsNotOptimal() ? SettingHold::Changeable
                                         : setting->IsUnknown()  ? SettingHold::Unknown
                                                                 : SettingHold::ReadOnly;
                KvString current;
                // What a check could not reach is not shown as a value it read.
                if (hold != SettingHold::Unknown)
                    (void)setting->ReadCurrentValue(current, true);
                each.notOptimal.push_back({setting->GetName().GetString(), setting->GetDescription().GetString(),
                                           current.GetString(), setting->GetOptimalValue().GetString(), hold});
            }
            snapshot.clusters.push_back(std::move(each));
        }
    }
    return snapshot;
}
} // namespace netboost
