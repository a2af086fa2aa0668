#pragma once
// Turns the interface table's octet counters, read about once per interval,
// into bytes per second. Pure: the sampler thread feeds it tables and clock readings.
//
//   TrafficRates rates;
//   if (rates.IsDue(now, interval) && rates.Take(ReadInterfaceOctets(), now))
//       Store(rates.Current());
//
// The first good sample is the baseline (rates 0); each later one gives the
// increase since the previous one over the time between them. The increase is
// taken per interface index, only for interfaces present in both samples: an
// interface that appears (a VPN, a tethered phone) or disappears brings its
// whole counter, which is no traffic of this interval.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace netwatch
{
// One row of the interface table: its index and its two 32-bit counters.
struct InterfaceCounters
{
    uint32_t index = 0;
    uint32_t received = 0;
    uint32_t sent = 0;
};
using CounterTable = std::vector<InterfaceCounters>;

struct Rates
{
    uint32_t receive = 0;
    uint32_t send = 0;
};

// Bytes per second from an increase over a time. The product is taken in 64
// bits, so a fast link cannot overflow it; a rate beyond 32 bits is held at the largest one.
[[nodiscard]] uint32_t RateOf(uint64_t increase, uint64_t elapsedMs);

class TrafficRates
{
  public:
    // True when a sample should be taken now: none yet, or the interval has passed since the last.
    [[nodiscard]] bool IsDue(uint64_t nowMs, uint32_t intervalMs) const;
    // Takes the table read at nowMs; true when the rates were set. A table that could
    // not be read, or a sample in the same millisecond as the last one, changes nothing:
    // counting it as counters of 0 would report the whole counters as one burst next time.
    // A counter that wrapped since the previous sample still gives its true increase.
    bool Take(const std::optional<CounterTable>& table, uint64_t nowMs);
    [[nodiscard]] Rates Current() const { return m_rates; }

  private:
    struct Counters
    {
        uint32_t received = 0;
        uint32_t sent = 0;
    };

    bool m_hasBaseline = false;
    uint64_t m_lastMs = 0;
    // By interface index; a second row of one index is not read.
    std::map<uint32_t, Counters> m_previous;
    Rates m_rates;
};
} // namespace netwatch
