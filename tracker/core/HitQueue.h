#pragma once
// The hits waiting for a tracker's worker, oldest first, under one lock held
// only for a copy in or out. It keeps at most kCapacity hits: a worker that
// cannot send must not let the callers' hits grow without bound, so the
// oldest go first, with a trace line.
#include "tracker/core/TrackerHit.h"

#include "platform/CriticalSection.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace tracker
{
class HitQueue
{
  public:
    static constexpr size_t kCapacity = 1000;

    // Appends under the lock; before runs first, also under the lock, with the
    // queue's own append (the first-hit rules add their hits there).
    void Append(TrackerHit hit, const std::function<void(const std::function<void(TrackerHit)>&)>& before = {});
    // The oldest hit, or a hit of type None when the queue is empty.
    TrackerHit Take();
    // Puts a taken hit back in front, to be taken again first.
    void PutBack(TrackerHit hit);
    // Drops every hit; how many there were.
    size_t Clear();
    size_t Size();

  private:
    void AppendLocked(TrackerHit hit);

    CCriticalSection m_lock;
    std::deque<TrackerHit> m_hits;
    size_t m_dropped = 0;
};
} // namespace tracker
