#include "modules/netwatch/engine/TrafficRates.h"

#include <limits>

namespace netwatch
{
namespace
{
constexpr uint64_t kMillisecondsPerSecond = 1000;
} // namespace

uint32_t RateBetween(uint64_t previous, uint64_t current, uint64_t elapsedMs)
{
    if (elapsedMs == 0)
        return 0;
    // Only the low 32 bits of each interface counter are real: their sum's low bits wrap with them.
    const uint64_t increase = static_cast<uint32_t>(static_cast<uint32_t>(current) - static_cast<uint32_t>(previous));
    const uint64_t rate = increase * kMillisecondsPerSecond / elapsedMs;
    constexpr uint64_t kLargest = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(rate < kLargest ? rate : kLargest);
}

bool TrafficRates::IsDue(uint64_t nowMs, uint32_t intervalMs) const
{
    return !m_hasBaseline || nowMs < m_lastMs || nowMs - m_lastMs >= intervalMs;
}

bool TrafficRates::Take(const std::optional<OctetSums>& sums, uint64_t nowMs)
{
    if (!sums)
        return false;
    if (!m_hasBaseline)
    {
        m_rates = Rates{};
    }
    else
    {
        if (nowMs <= m_lastMs)
            return false;
        const uint64_t elapsed = nowMs - m_lastMs;
        m_rates.receive = RateBetween(m_previous.received, sums->received, elapsed);
        m_rates.send = RateBetween(m_previous.sent, sums->sent, elapsed);
    }
    m_hasBaseline = true;
    m_previous = *sums;
    m_lastMs = nowMs;
    return true;
}
} // namespace netwatch
