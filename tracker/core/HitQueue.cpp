/*
 * Holds a bounded line of hits between the threads that report them and the one that sends them.
 * Append adds at the back and drops from the front when full, while Take and PutBack work at the
 * front, so a hit that is put back keeps its place in the order.
 */
#include "tracker/core/HitQueue.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <utility>

namespace tracker
{
void HitQueue::AppendLocked(TrackerHit hit)
{
    if (m_hits.size() >= kCapacity)
    {
        m_hits.pop_front();
        // One line for the first and then every hundredth, not one per call.
        if (m_dropped++ % 100 == 0)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"Statbeacon: queue full (%u hits), the oldest hit dropped (%u so far)",
                               static_cast<unsigned>(kCapacity), static_cast<unsigned>(m_dropped));
    }
    m_hits.push_back(std::move(hit));
}

void HitQueue::Append(TrackerHit hit, const std::function<void(const std::function<void(TrackerHit)>&)>& before)
{
    CSingleLock lock(m_lock);
    // The extra hits land ahead of this one, and the lock held throughout keeps other threads'
    // hits from slipping in between.
    if (before)
        before([this](TrackerHit extra) { AppendLocked(std::move(extra)); });
    AppendLocked(std::move(hit));
}

TrackerHit HitQueue::Take()
{
    CSingleLock lock(m_lock);
    if (m_hits.empty())
        return TrackerHit();
    TrackerHit hit = std::move(m_hits.front());
    m_hits.pop_front();
    return hit;
}

void HitQueue::PutBack(TrackerHit hit)
{
    CSingleLock lock(m_lock);
    // The returned hit is older than those queued, so it is the one to give up when newer hits
    // have filled the queue.
    if (m_hits.size() >= kCapacity)
        return;
    m_hits.push_front(std::move(hit));
}

size_t HitQueue::Clear()
{
    CSingleLock lock(m_lock);
    const size_t count = m_hits.size();
    m_hits.clear();
    return count;
}

size_t HitQueue::Size()
{
    CSingleLock lock(m_lock);
    return m_hits.size();
}
} // namespace tracker
