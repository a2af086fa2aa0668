// The network vidararid: the probe rule as a table, then the task in a test
// host with short pauses, a scripted rate source in place of its monitor and
// the power state recorded instead of set.
#include "modules/netwatch/vidararid/NetworkVidaRarid.h"
#include "modules/netwatch/vidararid/ProbeTally.h"

#include "tests/framework/VidaRaridTestHost.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using netwatch::CNetworkVidaZuzevUdiruv;
using netwatch::ProbeTally;

// Checks the probe rule on tables of rates, then runs the whole task against a host that collects
// its entries. The fixture supplies the task's seams: pauses of 1 ms, a monitor that reads rates
// from a script, and a function that records each requested power state. A test starts the task,
// answers an entry by passing its XML to an action, and compares the recorded states. The task
// works in the background, so the tests wait for results before checking them.
TEST(ProbeTally, DecidesHighTrafficAndEndsEarly)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> rates;
        size_t taken; // samples the probe takes before it ends
        bool high;
    };
    // Together the rows fix the rule: at least four samples above 100000 make the traffic high,
    // while a quiet first sample or a third quiet one ends the probe early. So 150000, 0, 150000,
    // 150000, 150000 is high after five, and 150000, 0, 0, 0 ends at the fourth. A first sample of
    // exactly 100000 is quiet and ends it at one.
    const Case cases[] = {
        {"four above, then quiet", {150000, 150000, 150000, 150000, 0}, 5, true},
        {"three above", {150000, 150000, 150000, 0, 0}, 5, false},
        {"a quiet first sample ends at once", {0, 150000, 150000, 150000, 150000}, 1, false},
        {"one quiet sample later does not end it", {150000, 0, 150000, 150000, 150000}, 5, true},
        {"the third quiet sample ends it", {150000, 0, 0, 0, 150000}, 4, false},
        {"exactly the limit does not count", {100000, 150000, 150000, 150000, 150000}, 1, false},
        {"all five above", {100001, 100001, 100001, 100001, 100001}, 5, true},
    };
    for (const Case& test : cases)
    {
        ProbeTally tally;
        size_t taken = 0;
        for (uint32_t rate : test.rates)
        {
            // Counted before Add is asked, so the sample that ends the probe is included in taken.
            ++taken;
            // The larger of send and receive counts: the rate comes once as each.
            if (!tally.Add(taken % 2 ? rate : 0, taken % 2 ? 0 : rate))
                break;
        }
        EXPECT_EQ(taken, test.taken) << test.name;
        EXPECT_EQ(tally.IsHigh(), test.high) << test.name;
    }
}

namespace
{
// Rates read in turn from a script; the last one repeats.
class ScriptedRates final : public netwatch::INetworkDataModule
{
  public:
    // The script needs at least one rate, because the read below takes size() - 1 as its last
    // index.
    explicit ScriptedRates(std::vector<uint32_t> rates) : m_rates(std::move(rates)) {}
    uint32_t GetSendRate() override { return 0; }
    uint32_t GetReceiveRate() override
    {
        // With the script {150000, 0} the reads give 150000, 0, 0 and so on: m_next keeps growing,
        // and the minimum holds the index at the last rate.
        const uint32_t rate = m_rates[std::min(m_next, m_rates.size() - 1)];
        ++m_next;
        return rate;
    }

  private:
    std::vector<uint32_t> m_rates;
    size_t m_next = 0;
};

// The seams capture this fixture, so a task must be gone before it is. The tests ensure that by
// keeping their tasks as locals.
class NetworkVidaRarid : public testing::Test
{
  protected:
    // Passing INFINITE as restMs leaves the task in its rest until something ends it, which keeps
    // probes out of a test.
    netwatch::NetworkVidaRaridSeams Seams(std::vector<uint32_t> rates, DWORD restMs = 1)
    {
        netwatch::NetworkVidaRaridSeams seams;
        seams.restMs = restMs;
        seams.settleMs = 1;
        seams.sampleMs = 1;
        // Takes the rates by value, since the parameter is gone when the task calls this. Each
        // call makes a new monitor that starts at the first rate of the script, and m_monitors
        // counts the calls.
        seams.makeMonitor = [this, rates]() -> std::unique_ptr<netwatch::INetworkDataModule> {
            ++m_monitors;
            return std::make_unique<ScriptedRates>(rates);
        };
        // Records instead of touching the machine's real power state; the lock is needed because
        // the test may be reading the list meanwhile.
        seams.setExecutionState = [this](EXECUTION_STATE state) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_states.push_back(state);
        };
        return seams;
    }

    // Returns a copy taken under the lock, so a test can go through it while the task adds more.
    std::vector<EXECUTION_STATE> States()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_states;
    }

    std::atomic<int> m_monitors{0};
    std::mutex m_lock;
    std::vector<EXECUTION_STATE> m_states;
    VidaRaridTestHost m_host;
};

// A single rate is enough, as the last one repeats: five samples of 150000 are all above the
// limit.
const std::vector<uint32_t> kBusy{150000};
} // namespace

TEST_F(NetworkVidaRarid, OffersToKeepAwakeAndTheNextProbeReleasesTheMachine)
{
    CNetworkVidaZuzevUdiruv task(Seams(kBusy));
    EXPECT_NE(VidaRaridTestHost::Settings(task).find(L"Netwatch"), std::wstring::npos);
    ASSERT_TRUE(task.Start(&m_host));
    ASSERT_TRUE(m_host.WaitForEntries(1));
    const VidaRaridEntry open = m_host.Entry(0).entry;
    EXPECT_EQ(open.id, L"NetworkTraffic");
    EXPECT_EQ(open.vidaRaridId, L"NetworkVidaZuzevUdiruv");
    EXPECT_EQ(open.type, 0);
    EXPECT_EQ(open.state, 0);
    EXPECT_TRUE(open.resetable);
    EXPECT_FALSE(open.buttons.solve.empty());
    EXPECT_FALSE(open.buttons.disableCheck.empty());
    EXPECT_FALSE(open.buttons.enableCheck.empty());

    const CString openXml = open.ToXML();
    // The action answers false even though the request is accepted; its effect shows in the
    // recorded state, which the next line waits for.
    EXPECT_FALSE(task.OnEntryAction1(openXml.GetString(), openXml.GetLength()));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return States().size() == 1; }));
    // ES_CONTINUOUS (0x80000000) with ES_AWAYMODE_REQUIRED (0x40) and ES_SYSTEM_REQUIRED (0x1):
    // stay awake until told otherwise.
    EXPECT_EQ(States()[0], 0x80000041u);
    EXPECT_TRUE(task.IsKeepingAwake());

    // The host starts the task again: the next probe ends the keep-awake, however busy the network.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return task.Start(&m_host); }));
    ASSERT_TRUE(m_host.WaitForEntries(2));
    const VidaRaridEntry end = m_host.Entry(1).entry;
    // The second entry is a message and not an offer: it has an id, type and state of its own and
    // no solve button.
    EXPECT_EQ(end.id, L"NetworkTraffic2");
    EXPECT_EQ(end.type, 1);
    EXPECT_EQ(end.state, 1);
    EXPECT_TRUE(end.buttons.solve.empty());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return States().size() == 2; }));
    // ES_CONTINUOUS alone withdraws the earlier request, so the machine may sleep again.
    EXPECT_EQ(States()[1], 0x80000000u);
    // A Solve on the message that it ended keeps nothing awake.
    const CString endXml = end.ToXML();
    EXPECT_FALSE(task.OnEntryAction1(endXml.GetString(), endXml.GetLength()));
    EXPECT_FALSE(task.IsKeepingAwake());
    task.Stop();
    // Stopping adds no third state, because the machine was already released.
    EXPECT_EQ(States().size(), 2u);
}

TEST_F(NetworkVidaRarid, ResetStopAndTheEndOfTheTaskReleaseTheMachine)
{
    // The three ways are the entry's second action, Stop, and destroying the task while it keeps
    // the machine awake.
    for (int way = 0; way < 3; ++way)
    {
        {
            // The endless rest keeps the next probe from ending the keep-awake, so a release can
            // only come from the way under test.
            auto task = std::make_unique<CNetworkVidaZuzevUdiruv>(Seams(kBusy, INFINITE));
            ASSERT_TRUE(task->Start(&m_host));
            // Built by hand because a resting task has made no offer; the id and the open state
            // are what the test fills in for the action.
            VidaRaridEntry offer;
            offer.id = CNetworkVidaZuzevUdiruv::kOfferId;
            offer.state = 0;
            const CString offerXml = offer.ToXML();
            EXPECT_FALSE(task->OnEntryAction1(offerXml.GetString(), offerXml.GetLength()));
            ASSERT_TRUE(TestSupport::WaitFor([&] { return task->IsKeepingAwake(); }));
            if (way == 0)
                EXPECT_FALSE(task->OnEntryAction2(L"", 0));
            else if (way == 1)
                task->Stop();
            else
                task.reset();
            // After the third way task is null, so the check passes at once and the recorded
            // states below have to prove the release.
            EXPECT_TRUE(TestSupport::WaitFor([&] { return !task || !task->IsKeepingAwake(); })) << way;
        }
        const std::vector<EXECUTION_STATE> states = States();
        // The list grows over the rounds, one request and one release each: 2, 4, then 6. The task
        // is already destroyed here, so a second release from its destructor would show as well.
        ASSERT_EQ(states.size(), 2u * (way + 1)) << way;
        EXPECT_EQ(states.back(), 0x80000000u) << way;
    }
}

TEST_F(NetworkVidaRarid, AStopInThePauseMakesNoMonitorAndQuietTrafficOffersNothing)
{
    {
        CNetworkVidaZuzevUdiruv resting(Seams(kBusy, INFINITE));
        ASSERT_TRUE(resting.Start(&m_host));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Has to wake the task from a rest that would never end by itself; the 50 ms before it
        // give the task time to get there.
        resting.Stop();
        EXPECT_EQ(m_monitors.load(), 0);
    }

    CNetworkVidaZuzevUdiruv quiet(Seams({150000, 150000, 150000, 0, 0}));
    ASSERT_TRUE(quiet.Start(&m_host));
    // Waiting for a third monitor lets earlier probes finish, so the missing entries are a verdict
    // on them and not a lack of time.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_monitors >= 3; }));
    quiet.Stop();
    EXPECT_EQ(m_host.EntryCount(), 0u);
}

TEST_F(NetworkVidaRarid, AMonitorThatCannotBeMadeCountsAsQuietAndTheWatchGoesOn)
{
    netwatch::NetworkVidaRaridSeams seams = Seams(kBusy);
    seams.makeMonitor = [this]() -> std::unique_ptr<netwatch::INetworkDataModule> {
        ++m_monitors;
        return nullptr;
    };
    // Made before the task starts, so that the line from the first failed attempt falls within the
    // watch.
    const TestSupport::TraceLogWatch log;
    CNetworkVidaZuzevUdiruv task(seams);
    ASSERT_TRUE(task.Start(&m_host));
    // Repeated calls show that a null monitor does not end the loop.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return m_monitors >= 3; }));
    task.Stop();
    EXPECT_EQ(m_host.EntryCount(), 0u);
    EXPECT_TRUE(log.Contains(L"NetworkVidaRarid: no monitor for the probe; the traffic counts as low"));
}
