#pragma once
// Turns the interface table's octet sums, read about once per interval, into
// bytes per second. Pure: the sampler thread feeds it sums and clock readings.
//
//   TrafficRates rates;
//   if (rates.IsDue(now, interval) && rates.Take(ReadInterfaceOctets(), now))
//       Store(rates.Current());
//
// The first good sample is the baseline (rates 0); each later one gives the
// increase since the previous one over the time between them.
#include <cstdint>
#include <optional>

namespace netwatch
{
struct OctetSums
{
    uint64_t received = 0;
    uint64_t sent = 0;
};

struct Rates
{
    uint32_t receive = 0;
    uint32_t send = 0;
};

// Bytes per second from two readings of a counter that Windows keeps in 32
// bits: a counter that wrapped between them still gives its true increase.
// The product is taken in 64 bits, so a fast link cannot overflow it; a rate
// beyond 32 bits is held at the largest one.
[[nodiscard]] uint32_t RateBetween(uint64_t previous, uint64_t current, uint64_t elapsedMs);

class TrafficRates
{
  public:
    // True when a sample should be taken now: none yet, or the interval has passed since the last.
    [[nodiscard]] bool IsDue(uint64_t nowMs, uint32_t intervalMs) const;
    // Takes the sums read at nowMs; true when the rates were set. A table that could
    // not be read, or a sample in the same millisecond as the last one, changes nothing:
    // counting it as sums of 0 would report the whole counters as one burst next time.
    bool Take(const std::optional<OctetSums>& sums, uint64_t nowMs);
    [[nodiscard]] Rates Current() const { return m_rates; }

  private:
    bool m_hasBaseline = false;
    uint64_t m_lastMs = 0;
    OctetSums m_previous;
    Rates m_rates;
};
} // namespace netwatch
