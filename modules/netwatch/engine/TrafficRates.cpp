/*
 * Turns successive readings of interface counters into received and sent octets per second. Take
 * compares a table with the previous one and then makes it the new baseline; the first table only
 * sets the baseline and gives zero rates.
 */
#include "modules/netwatch/engine/TrafficRates.h"

#include <limits>
#include <utility>

namespace netwatch
{
namespace
{
constexpr uint64_t kMillisecondsPerSecond = 1000;
} // namespace

// An increase of 5000 in 2000 ms gives 2500; fractions are dropped and larger results stop at the
// 32-bit maximum.
uint32_t RateOf(uint64_t increase, uint64_t elapsedMs)
{
    if (elapsedMs == 0)
        return 0;
    // An increase is a sum of 32-bit differences: at most 2^32 per interface, far below 2^64 / 1000.
    const uint64_t rate = increase * kMillisecondsPerSecond / elapsedMs;
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rate < kLargest ? rate : kLargest);
}

bool TrafficRates::IsDue(uint64_t nowMs, uint32_t intervalMs) const
{
    return !m_hasBaseline || nowMs < m_lastMs || nowMs - m_lastMs >= intervalMs;
}

bool TrafficRates::Take(const std::optional<CounterTable>& table, uint64_t nowMs)
{
    if (!table)
        return false;
    // Keeps the elapsed time below above 0; rates and baseline stay as they were.
    if (m_hasBaseline && nowMs <= m_lastMs)
        return false;
    std::map<uint32_t, Counters> current;
    // If an index occurs twice, the first row counts.
    for (const InterfaceCounters& row : *table)
        (void)current.emplace(row.index, Counters{row.received, row.sent});
    if (!m_hasBaseline)
    {
        m_rates = Rates{};
    }
    else
    {
        uint64_t received = 0;
        uint64_t sent = 0;
        for (const auto& [index, counters] : current)
        {
            const auto before = m_previous.find(index);
            // An interface new since the last reading adds nothing yet; its whole total would
            // otherwise appear as a burst.
            if (before == m_previous.end())
                continue;
            // Unsigned 32-bit differences: a counter that wrapped gives its increase.
            received += static_cast<uint32_t>(counters.received - before->second.received);
            // For example, 4294967290 followed by 10 counts as 16.
            sent += static_cast<uint32_t>(counters.sent - before->second.sent);
        }
        m_rates.receive = RateOf(received, nowMs - m_lastMs);
        m_rates.send = RateOf(sent, nowMs - m_lastMs);
    }
    m_hasBaseline = true;
    m_previous = std::move(current);
    m_lastMs = nowMs;
    return true;
}
} // namespace netwatch
