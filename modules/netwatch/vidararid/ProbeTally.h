#pragma once
// The rule of one traffic probe: up to five samples of the larger of the send
// and receive rate. A sample counts when it is above the limit; the probe ends
// early once the samples below the limit can no longer leave four that count
// in the way the watch has always decided it (a first quiet sample ends it).
#include <cstdint>

namespace netwatch
{
class ProbeTally
{
  public:
    static constexpr uint32_t kSamples = 5;
    static constexpr uint32_t kLimitBytesPerSecond = 100000;
    static constexpr uint32_t kHighCount = 4;

    // Takes one sample; false when the probe ends here.
    bool Add(uint32_t sendRate, uint32_t receiveRate);
    [[nodiscard]] bool IsHigh() const { return m_count >= kHighCount; }

  private:
    uint32_t m_index = 0;
    uint32_t m_count = 0;
};
} // namespace netwatch
