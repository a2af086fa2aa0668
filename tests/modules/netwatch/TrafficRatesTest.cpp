// The rate rule and the sampler: a pure table of samples, then the module's
// own sampler thread over scripted counters and clock, and once over the
// machine's real interface table.
#include "modules/netwatch/engine/TrafficRates.h"
#include "modules/netwatch/engine/InterfaceOctets.h"
#include "modules/netwatch/module/NetwatchCheckModule.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

using netwatch::CounterTable;
using netwatch::TrafficRates;

namespace
{
struct Sample
{
    std::optional<CounterTable> table; // nothing: the table could not be read
    uint64_t nowMs;
    uint32_t receive; // the rates afterwards
    uint32_t send;
};

struct RateCase
{
    const char* name;
    std::vector<Sample> samples;
};

// A machine with one interface.
CounterTable One(uint32_t received, uint32_t sent)
{
    return CounterTable{{1, received, sent}};
}
} // namespace

TEST(TrafficRates, TurnsCounterIncreasesIntoBytesPerSecond)
{
    const RateCase cases[] = {
        {"the first sample is the baseline", {{One(500, 700), 5, 0, 0}}},
        {"12000 bytes over 1000 ms", {{One(0, 0), 10, 0, 0}, {One(12000, 6000), 1010, 12000, 6000}}},
        {"12000 bytes over 1100 ms", {{One(0, 0), 10, 0, 0}, {One(12000, 0), 1110, 10909, 0}}},
        {"a counter that wrapped gives its increase",
         {{One(0xFFFFFFFFu - 999, 7), 10, 0, 0}, {One(3000, 7), 1010, 4000, 0}}},
        {"counters whose sum passes 2^32 give their increases",
         {{CounterTable{{1, 4000000000u, 0}, {2, 4000000000u, 0}}, 10, 0, 0},
          {CounterTable{{1, 4000000500u, 0}, {2, 4000000500u, 0}}, 1010, 1000, 0}}},
        {"5,000,000 bytes in a second do not overflow the product",
         {{One(0, 0), 10, 0, 0}, {One(5000000, 0), 1010, 5000000, 0}}},
        {"a failed read keeps the counters and the time",
         {{One(1000, 0), 10, 0, 0}, {std::nullopt, 1010, 0, 0}, {One(3000, 0), 2010, 1000, 0}}},
        {"a sample in the same millisecond changes nothing",
         {{One(0, 0), 10, 0, 0}, {One(2000, 0), 1010, 2000, 0}, {One(9000, 0), 1010, 2000, 0}}},
        {"a failed first read is no baseline", {{std::nullopt, 10, 0, 0}, {One(4000, 0), 1010, 0, 0}}},
        {"a burst beyond 32 bits a second holds at the largest rate",
         {{One(0, 0), 10, 0, 0}, {One(0xFFFFFFFFu, 0), 11, 0xFFFFFFFFu, 0}}},
        {"an interface that disappears brings nothing",
         {{CounterTable{{1, 1000, 500}, {2, 3000000000u, 3000000000u}}, 10, 0, 0},
          {CounterTable{{1, 2000, 700}}, 1010, 1000, 200}}},
        {"an interface that appears brings nothing",
         {{CounterTable{{1, 1000, 500}}, 10, 0, 0},
          {CounterTable{{1, 2000, 700}, {2, 3000000000u, 3000000000u}}, 1010, 1000, 200}}},
        {"one that comes back after a sample without it starts anew",
         {{CounterTable{{1, 0, 0}, {2, 5000, 0}}, 10, 0, 0},
          {CounterTable{{1, 1000, 0}}, 1010, 1000, 0},
          {CounterTable{{1, 2000, 0}, {2, 3000000000u, 0}}, 2010, 1000, 0}}},
        {"rows in another order are matched by their index",
         {{CounterTable{{1, 100, 0}, {2, 200, 0}}, 10, 0, 0},
          {CounterTable{{2, 1200, 0}, {1, 1100, 0}}, 1010, 2000, 0}}},
    };
    for (const RateCase& test : cases)
    {
        TrafficRates rates;
        for (size_t i = 0; i < test.samples.size(); ++i)
        {
            const Sample& sample = test.samples[i];
            rates.Take(sample.table, sample.nowMs);
            EXPECT_EQ(rates.Current().receive, sample.receive) << test.name << ", sample " << i;
            EXPECT_EQ(rates.Current().send, sample.send) << test.name << ", sample " << i;
        }
    }
}

TEST(TrafficRates, IsDueAtOnceThenOncePerInterval)
{
    TrafficRates rates;
    EXPECT_TRUE(rates.IsDue(0, 1000));
    ASSERT_TRUE(rates.Take(One(0, 0), 0));
    EXPECT_FALSE(rates.IsDue(999, 1000));
    EXPECT_TRUE(rates.IsDue(1000, 1000));
    EXPECT_TRUE(rates.IsDue(1, 0));
}

namespace
{
// Counters and a clock the test moves; the sampler reads them on its thread.
class ScriptedMachine
{
  public:
    netwatch::ModuleSeams Seams()
    {
        netwatch::ModuleSeams seams;
        seams.readOctets = [this]() -> std::optional<CounterTable> {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_reads;
            return m_sums;
        };
        seams.milliseconds = [this] { return m_now.load(); };
        return seams;
    }
    void Set(std::optional<CounterTable> sums, uint64_t now)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sums = sums;
        m_now = now;
    }
    int Reads()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_reads;
    }

  private:
    std::mutex m_lock;
    std::optional<CounterTable> m_sums;
    std::atomic<uint64_t> m_now{1000};
    int m_reads = 0;
};
} // namespace

TEST(NetwatchSampler, SamplesAtOnceThenEachIntervalAndKeepsThePreviousSumsOverAFailure)
{
    ScriptedMachine machine;
    machine.Set(One(100000, 50000), 1000);
    netwatch::CNetwatchCheckModule monitor(machine.Seams());
    monitor.SetMonitoringInterval(1000);
    ASSERT_TRUE(monitor.StartMonitoring(nullptr, 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return machine.Reads() >= 1; }));
    EXPECT_EQ(monitor.GetReceiveRate(), 0u);

    // Not due yet: the clock has not moved, so no further read comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(machine.Reads(), 1);

    machine.Set(std::nullopt, 2000);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return machine.Reads() >= 2; }));
    machine.Set(One(112000, 56000), 2000);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return machine.Reads() >= 3; }));
    // Over the 1000 ms since the baseline: the failed read in between counted for nothing.
    // The two rates are stored one after the other: both are waited for.
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        return monitor.GetReceiveRate() == 12000 && monitor.GetSendRate() == 6000;
    })) << monitor.GetReceiveRate()
        << " " << monitor.GetSendRate();
    monitor.StopMonitoring();
    EXPECT_FALSE(monitor.IsMonitoringRunning());
}

TEST(NetwatchSampler, ACancelOfTheModuleEndsTheSamplerWithinAboutATenthOfASecond)
{
    ScriptedMachine machine;
    machine.Set(One(0, 0), 1000);
    netwatch::CNetwatchCheckModule monitor(machine.Seams());
    // Ten minutes between samples: a sampler deaf to the cancel would sleep them out.
    monitor.SetMonitoringInterval(10 * 60 * 1000);
    ASSERT_TRUE(monitor.StartMonitoring(nullptr, 0));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return monitor.IsMonitoringRunning(); }));
    monitor.Cancel(true);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !monitor.IsMonitoringRunning(); }));

    // A new start is a new request: it samples again.
    const int reads = machine.Reads();
    ASSERT_TRUE(monitor.StartMonitoring(nullptr, 0));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return machine.Reads() > reads; }));
}

TEST(NetwatchSampler, ReadsTheMachinesOwnInterfaceTable)
{
    // Wine mirrors the host's interfaces: the table reads, whatever the traffic.
    ASSERT_TRUE(netwatch::ReadInterfaceOctets().has_value());
    netwatch::CNetwatchCheckModule monitor(netwatch::ModuleSeams{});
    monitor.SetMonitoringInterval(200);
    ASSERT_TRUE(monitor.StartMonitoring(nullptr, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const uint32_t receive = monitor.GetReceiveRate();
    const uint32_t send = monitor.GetSendRate();
    monitor.StopMonitoring();
    EXPECT_LT(receive, 0xFFFFFFFFu);
    EXPECT_LT(send, 0xFFFFFFFFu);
}
