/*
 * Keeps the entries in one vector, so the order of adding decides which program is named or taken
 * next. The counting and naming methods scan it without changing it; the two Take methods hand out
 * a copy and erase the original in the same call.
 */
#include "modules/appremover/engine/UninstallQueue.h"

#include <algorithm>

namespace appremover
{
using software::UninstallEntry;

bool UninstallQueue::Enqueue(const UninstallEntry& entry)
{
    if (entry.ProductKey.empty())
        return false;
    // The key alone decides: a second entry with other details under a queued key is refused, and
    // the first copy stays unchanged.
    const auto same = [&](const UninstallEntry& queued) { return queued.ProductKey == entry.ProductKey; };
    if (std::any_of(m_entries.begin(), m_entries.end(), same))
        return false;
    m_entries.push_back(entry);
    return true;
}

void UninstallQueue::Dequeue(const std::wstring& productKey)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const UninstallEntry& queued) { return queued.ProductKey == productKey; });
    if (found != m_entries.end())
        m_entries.erase(found);
}

int UninstallQueue::CountManual(bool singleMode) const
{
    if (singleMode)
        return Count();
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                          [](const UninstallEntry& queued) { return !queued.CanUninstallQuietly; }));
}

int UninstallQueue::CountQuiet(bool singleMode) const
{
    if (singleMode)
        return 0;
    // Together the two counts give Count() in either mode. With three queued and one of them
    // quiet, normal mode gives 2 manual and 1 quiet, single mode 3 and 0.
    return Count() - CountManual(false);
}

std::wstring UninstallQueue::FirstName() const
{
    return m_entries.empty() ? std::wstring() : m_entries.front().DisplayName;
}

std::wstring UninstallQueue::NextQuietName() const
{
    for (const UninstallEntry& queued : m_entries)
        if (queued.CanUninstallQuietly)
            return queued.DisplayName;
    return {};
}

std::optional<UninstallEntry> UninstallQueue::TakeFirstQuiet()
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [](const UninstallEntry& queued) { return queued.CanUninstallQuietly; });
    if (found == m_entries.end())
        return std::nullopt;
    // Copied first, because the erase destroys the element and invalidates the iterator. Entries
    // before it keep their place: from manual A, quiet B, quiet C this takes B and leaves A, C.
    UninstallEntry taken = *found;
    m_entries.erase(found);
    return taken;
}

std::optional<UninstallEntry> UninstallQueue::TakeFirst()
{
    if (m_entries.empty())
        return std::nullopt;
    UninstallEntry taken = m_entries.front();
    m_entries.erase(m_entries.begin());
    return taken;
}
} // namespace appremover
