#include "outside/wirecall/src/PeerFacts.h"

#include <algorithm>

PeerFacts::Facts PeerFacts::Of(DWORD processId)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Entry& entry : m_entries)
            if (entry.processId == processId)
            {
                entry.lastUse = ++m_uses;
                return entry.facts;
            }
    }
    Entry entry;
    entry.processId = processId;
    entry.process = WirecallIo::Own(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!entry.process)
        return entry.facts;
    // Asked only once the handle is held, so that both facts are of the process it holds.
    entry.facts.image = WirecallIo::ProcessImagePath(entry.process.Get());
    entry.facts.sessionKnown = WirecallIo::ProcessSession(processId, &entry.facts.session);
    // Only what was read whole is kept: a failed read is tried again at the next connection.
    if (entry.facts.image.empty() || !entry.facts.sessionKnown)
        return entry.facts;
    const Facts facts = entry.facts;
    std::lock_guard<std::mutex> lock(m_lock);
    // Another connection of the same process may have kept it meanwhile.
    if (std::none_of(m_entries.begin(), m_entries.end(),
                     [processId](const Entry& kept) { return kept.processId == processId; }))
    {
        if (m_entries.size() >= kKept)
            m_entries.erase(std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));
        entry.lastUse = ++m_uses;
        m_entries.push_back(std::move(entry));
    }
    return facts;
}
