#include "modules/netwatch/vidararid/ProbeTally.h"

#include <algorithm>

namespace netwatch
{
bool ProbeTally::Add(uint32_t sendRate, uint32_t receiveRate)
{
    if (m_index >= kSamples)
        return false;
    const uint32_t index = m_index++;
    if (std::max(sendRate, receiveRate) > kLimitBytesPerSecond)
        ++m_count;
    // Unsigned on purpose: for the first sample index - 1 is the largest number, so a quiet start ends the probe.
    else if (m_count < index - 1U)
        return false;
    return m_index < kSamples;
}
} // namespace netwatch
