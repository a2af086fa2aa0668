/*
 * Makes each tracker on demand, counts its users and deletes it after the last one. Each Slot has
 * its own lock, held through making and deletion, so a second caller waits for the outcome.
 */
#include "tracker/library/TrackerLibrary.h"

#include <utility>

namespace tracker
{
TrackerLibrary::TrackerLibrary(Maker makeMain, Maker makeKpi) : m_main(std::move(makeMain)), m_kpi(std::move(makeKpi))
{
}

ITracker* TrackerLibrary::Slot::Get()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_made)
    {
        // Set before the maker runs, so one that fails or throws is not tried again.
        m_made = true;
        m_tracker = m_maker ? m_maker() : nullptr;
    }
    if (!m_tracker)
        return nullptr;
    InterlockedIncrement(&m_uses);
    return m_tracker;
}

bool TrackerLibrary::Slot::Destroy()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_tracker)
        return false;
    // Three Gets need three Destroys: the count goes 3, 2, 1, 0 and only the last call goes on to
    // delete.
    if (InterlockedDecrement(&m_uses) > 0)
        return false;
    // m_made stays true, so a later Get finds no tracker and makes none.
    delete m_tracker;
    m_tracker = nullptr;
    InterlockedExchange(&m_uses, 0);
    return true;
}
} // namespace tracker
