// The classic tracker's queue and worker, against a recording sender: the
// first-hit rules, sampling, retry and give-up, draining at the end,
// consent, and the event counts that fill values and drop once-only events.
#include "tests/support/SlowWaits.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "foundation/paths/InstallConfig.h"
#include "platform/Handles.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/core/HitRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tracker;

using TrackerTest::KindOf;

namespace
{
// The helpers read the fixture's own sandbox. A test that runs several cases makes a sandbox for
// each one instead, so that no stored state or recorded request of one case reaches the next, and
// collects the requests itself.
class ClassicTrackerTest : public ::testing::Test
{
  protected:
    // The caller owns the tracker, and its destruction is a step of most tests here: it ends the
    // worker after a last drain, so the recorded requests are complete and can be compared exactly
    // once the tracker is gone.
    std::unique_ptr<ClassicTracker> Make(TrackerEnvironment environment)
    {
        return std::make_unique<ClassicTracker>(std::move(environment));
    }
    bool WaitForSent(size_t count) const
    {
        return TestSupport::WaitFor([&] { return sandbox.sent->Urls().size() >= count; });
    }
    // Keeps the order of sending, so a comparison with a list also checks which hit went ahead of
    // which.
    std::vector<std::wstring> Kinds() const
    {
        std::vector<std::wstring> kinds;
        for (const std::wstring& url : sandbox.sent->Urls())
            kinds.push_back(KindOf(url));
        return kinds;
    }
    bool AnySentContains(const std::wstring& text) const
    {
        // One named list, so that both iterators below belong to the same vector.
        const auto urls = sandbox.sent->Urls();
        return std::any_of(urls.begin(), urls.end(),
                           [&](const std::wstring& url) { return url.find(text) != std::wstring::npos; });
    }

    TrackerTest::Sandbox sandbox;
};
} // namespace

// Whatever the caller tracks first, a start is sent, and with a partner code the variable too. An
// event coming first is preceded by the start's page and then the variable; a start coming first
// has the variable ahead of its own page.
TEST_F(ClassicTrackerTest, FirstHitBringsTheStartAndThePartnerVariable)
{
    const struct
    {
        const char* name;
        const char* partner;
        bool startFirst;
        std::vector<std::wstring> kinds;
    } cases[] = {
        {"event with partner", "PHASH=P7\r\n", false, {L"page", L"variable", L"event"}},
        {"start with partner", "PHASH=P7\r\n", true, {L"variable", L"page"}},
        {"event without partner", "", false, {L"page", L"event"}},
    };
    for (const auto& c : cases)
    {
        TrackerTest::Sandbox own;
        own.WriteConfig(TrackerTest::ConsentingConfig(own.DataFolder(), c.partner));
        own.SeedKnownVisitor();
        {
            // The inner scope ends the tracker before the requests are read; without it the list
            // could still be growing.
            auto tracker = Make(own.Environment());
            if (c.startFirst)
                tracker->TrackStart();
            else
                tracker->TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
        }
        std::vector<std::wstring> kinds;
        for (const std::wstring& url : own.sent->Urls())
            kinds.push_back(KindOf(url));
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}

// The same two events are tracked with the digits 7 and 3. The stats event may go out with 7
// alone, the ordinary one with both.
TEST_F(ClassicTrackerTest, StatsEventsOnlyInRunsSampledSeven)
{
    for (const int digit : {7, 3})
    {
        TrackerTest::Sandbox own;
        own.WriteConfig(TrackerTest::ConsentingConfig(own.DataFolder()));
        {
            auto tracker = Make(own.Environment(digit));
            tracker->TrackEvent(L"stats", L"Scan", L"", L"1", L"", 0);
            tracker->TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
        }
        const auto urls = own.sent->Urls();
        // Searched in capitals, since the request carries the event's texts upper-cased.
        const bool statsSent = std::any_of(urls.begin(), urls.end(), [](const std::wstring& url) {
            return url.find(L"utme=5(STATS*SCAN") != std::wstring::npos;
        });
        EXPECT_EQ(statsSent, digit == 7) << digit;
        // Shows that the tracker was sending at all; otherwise a missing stats event would prove
        // nothing.
        EXPECT_TRUE(std::any_of(urls.begin(), urls.end(), [](const std::wstring& url) {
            return url.find(L"utme=5(CLICKS*OK") != std::wstring::npos;
        })) << digit;
    }
}

TEST_F(ClassicTrackerTest, ADeadCollectorGetsTheFirstHitTwiceThenNothing)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    // Set before the tracker exists, so that its very first request already fails.
    sandbox.sent->answers = false;
    auto tracker = Make(sandbox.Environment());
    tracker->TrackPage(L"One");
    // The next two pages must be tracked after the tracker has given up, so the test waits for
    // that state and not just for the second attempt.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return tracker->IsSendingStopped(); }));
    tracker->TrackPage(L"Two");
    tracker->TrackPage(L"Three");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sandbox.sent->attempts >= 2; }));
    tracker.reset();

    // Counted after the tracker has ended, so the two later pages were not sent by the final drain
    // either.
    EXPECT_EQ(sandbox.sent->attempts, 2);
    const auto urls = sandbox.sent->Urls();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], urls[1]) << "the retry repeats the same request";
    const auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(sandbox.sent->times[1] - sandbox.sent->times[0]);
    // A lower bound alone: a slow machine can lengthen the pause before the retry but not shorten
    // it.
    EXPECT_GE(gap.count(), 450);
}

TEST_F(ClassicTrackerTest, DestroySendsWhatIsQueued)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    sandbox.SeedKnownVisitor();
    TrackerEnvironment environment = sandbox.Environment();
    environment.idleSleepMs = 100; // the worker sleeps while the hits are queued
    environment.idleSleepsPerPass = 20;
    auto tracker = Make(std::move(environment));
    for (int page = 0; page < 10; ++page)
        tracker->TrackPage((L"Page" + std::to_wstring(page)).c_str());
    tracker.reset();

    // Counts the tracked pages by their common beginning. The start's page has another name and
    // stays out of the count, so the sum must be exactly 10.
    int pages = 0;
    for (const std::wstring& url : sandbox.sent->Urls())
        pages += url.find(L"&utmp=Page") != std::wstring::npos ? 1 : 0;
    EXPECT_EQ(pages, 10);
}

TEST_F(ClassicTrackerTest, TheEndDrainsForALimitedTimeOnly)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    sandbox.SeedKnownVisitor();
    sandbox.sent->delayMs = 1000;
    TrackerEnvironment environment = sandbox.Environment();
    environment.drainLimitMs = 500;
    environment.idleSleepMs = 100;
    environment.idleSleepsPerPass = 20;
    auto tracker = Make(std::move(environment));
    // Sending them all would take 200 s, far beyond the hang guard; the drain limit ends the tracker after
    // about one.
    constexpr size_t kPages = 200;
    for (size_t page = 0; page < kPages; ++page)
        tracker->TrackPage(L"Slow");
    // Begins watching before the tracker ends, because the line about unsent hits is expected
    // during the destruction.
    const TestSupport::TraceLogWatch log;
    const auto start = std::chrono::steady_clock::now();
    tracker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard) << "not what sending all takes";
    // Proves that hits were left behind; a fast end would mean little if all 200 had gone out.
    EXPECT_LT(sandbox.sent->Urls().size(), kPages);
    EXPECT_TRUE(log.OwnLinesContain(L"hits left unsent when the tracker ended"));
}

// Two kinds of case share this table. With optOut 0 the configuration itself forbids sending and
// not one request may go out. With 1 or 2 the tracker first sends, is then opted out, and must
// drop what is tracked afterwards.
TEST_F(ClassicTrackerTest, NothingLeavesWithoutConsentOrCollector)
{
    const struct
    {
        const char* name;
        std::string config;
        int optOut; // 0 none, 1 SetEnabled(false), 2 install.cfg written by another process
    } cases[] = {
        {"opt-out by call", "", 1},
        {"opt-out stored by another process", "", 2},
        {"no collector", "[install]\r\ntracking=1\r\nGAID=UA-1\r\n", 0},
        {"no property", "[install]\r\ntracking=1\r\nGAURL=https://127.0.0.1/collect/x?\r\n", 0},
        {"collector not https", "[install]\r\ntracking=1\r\nGAURL=http://127.0.0.1/collect/x?\r\nGAID=UA-1\r\n", 0},
        {"no consent", "[install]\r\ntracking=0\r\nGAURL=https://127.0.0.1/collect/x?\r\nGAID=UA-1\r\n", 0},
    };
    for (const auto& c : cases)
    {
        TrackerTest::Sandbox own;
        // An empty text in the table stands for the consenting configuration, which needs the data
        // folder of this case's sandbox and so cannot be written in the table.
        own.WriteConfig(c.config.empty() ? TrackerTest::ConsentingConfig(own.DataFolder()) : c.config);
        {
            auto tracker = Make(own.Environment());
            if (c.optOut != 0)
            {
                tracker->TrackPage(L"Before");
                // Sending has to be seen working before the opt-out, or the silence after it could
                // have another cause.
                ASSERT_TRUE(TestSupport::WaitFor([&] { return own.sent->Urls().size() >= 1; })) << c.name;
            }
            if (c.optOut == 1)
            {
                tracker->SetEnabled(false);
                EXPECT_FALSE(tracker->IsEnabled()) << c.name;
            }
            if (c.optOut == 2)
            {
                // Changes the file behind the tracker's back. Nothing tells the tracker, so it has
                // to find the new value by itself before it sends the next hits.
                ASSERT_TRUE(WriteIniString(L"install", L"tracking", L"0", own.ConfigPath().c_str()));
            }
            tracker->TrackPage(L"After");
            tracker->TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
        }
        if (c.optOut == 0)
        {
            EXPECT_TRUE(own.sent->Urls().empty()) << c.name;
        }
        // The requests from before the opt-out are allowed here. What may not appear is a report
        // of the switching off or one of the two later hits.
        for (const std::wstring& url : own.sent->Urls())
        {
            EXPECT_EQ(url.find(L"DEACTIVATED"), std::wstring::npos) << c.name;
            EXPECT_EQ(url.find(L"After"), std::wstring::npos) << c.name;
            EXPECT_EQ(url.find(L"CLICKS"), std::wstring::npos) << c.name;
        }
        if (c.optOut == 1)
        {
            // The call must also store the choice. The default of -1 tells a missing key from a
            // stored 0.
            EXPECT_EQ(ReadIniInt(L"install", L"tracking", -1, own.ConfigPath().c_str()), 0) << c.name;
        }
    }
}

TEST_F(ClassicTrackerTest, SwitchingOnStoresTheChoiceAndReportsIt)
{
    sandbox.WriteConfig("[install]\r\ntracking=0\r\nGAURL=https://127.0.0.1/collect/x?\r\nGAID=UA-1\r\n");
    sandbox.SeedKnownVisitor();
    {
        auto tracker = Make(sandbox.Environment());
        EXPECT_FALSE(tracker->IsEnabled());
        tracker->SetEnabled(true);
        EXPECT_TRUE(tracker->IsEnabled());
        EXPECT_EQ(ReadIniInt(L"install", L"tracking", -1, sandbox.ConfigPath().c_str()), 1);
        // Both hits have to be out before the second call, so that anything this call added would
        // come as a third request.
        ASSERT_TRUE(WaitForSent(2));
        tracker->SetEnabled(true); // already on: nothing more
    }
    // The start's page, then the event that reports the switch. An exact list also shows that
    // switching on twice reports once.
    EXPECT_EQ(Kinds(), (std::vector<std::wstring>{L"page", L"event"}));
    EXPECT_TRUE(AnySentContains(L"utme=5(TRACKER*ACTIVATED*)"));
}

TEST_F(ClassicTrackerTest, KeepAliveStartAfterIdlePassesUnlessSwitchedOff)
{
    for (const bool noKeepAlive : {false, true})
    {
        TrackerTest::Sandbox own;
        own.WriteConfig(TrackerTest::ConsentingConfig(own.DataFolder()));
        own.SeedKnownVisitor();
        TrackerEnvironment environment = own.Environment();
        // Three idle passes are enough for a second start, which keeps the test short.
        environment.keepAlivePasses = 3;
        // The worker counts its passes only once the switch is set: a loaded machine could let it count three
        // before the test set it, as a caller sets it right after the tracker is made.
        const UniqueHandle switched(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // The capture copies the sandbox's factory before the assignment replaces it; the new one
        // calls that copy after the wait. The wait is bounded, so a test that stops early does not
        // hang the worker.
        environment.makeSender = [makeSender = environment.makeSender, gate = switched.Get()] {
            (void)WaitForSingleObject(gate, TestSupport::kHangGuardMs);
            return makeSender();
        };
        auto tracker = Make(std::move(environment));
        tracker->SetNoKeepAlive(noKeepAlive);
        SetEvent(switched.Get());
        tracker->TrackStart();
        // No other hit is tracked, so a second request can be nothing but the keep-alive start.
        // Where it is expected the wait may last up to the hang guard. Where it must not come the
        // wait runs out in full, hence the 500 ms.
        const bool again = TestSupport::WaitFor([&] { return own.sent->Urls().size() >= 2; },
                                                noKeepAlive ? std::chrono::milliseconds(500) : TestSupport::kHangGuard);
        EXPECT_EQ(again, !noKeepAlive);
    }
}

// Three trackers in turn use one data folder, so the counts have to survive the end of each. An
// event without a value gets one from its count, a given value is kept, and an event with the last
// argument 1 goes out once over all runs.
TEST_F(ClassicTrackerTest, EventCountsFillValuesAndDropRepeatedOnceEvents)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    sandbox.SeedKnownVisitor();
    for (int run = 0; run < 2; ++run)
    {
        auto tracker = Make(sandbox.Environment());
        tracker->TrackEvent(L"Scan", L"Done", L"", L"", L"", 0);
        tracker->TrackEvent(L"Setup", L"Once", L"", L"", L"", 1);
    }
    auto tracker = Make(sandbox.Environment());
    tracker->TrackEvent(L"Scan", L"Done", L"", L"", L"", 0);
    tracker->TrackEvent(L"Scan", L"Done", L"", L"7", L"", 0);
    // Ended by hand, since the tracker lives in the scope that reads the requests.
    tracker.reset();

    std::vector<std::wstring> scanValues;
    int onceSent = 0;
    for (const std::wstring& url : sandbox.sent->Urls())
    {
        // The searched text is 19 characters long, so the value starts at at + 19 and runs to the
        // next bracket: from "utme=5(SCAN*DONE*)(3)" the loop takes "3".
        const size_t at = url.find(L"utme=5(SCAN*DONE*)(");
        if (at != std::wstring::npos)
            scanValues.push_back(url.substr(at + 19, url.find(L')', at + 19) - at - 19));
        onceSent += url.find(L"utme=5(SETUP*ONCE*)") != std::wstring::npos ? 1 : 0;
    }
    // The three runs fill in 1, 3 and 5; the 7 is the value given by the caller.
    EXPECT_EQ(scanValues, (std::vector<std::wstring>{L"1", L"3", L"5", L"7"}));
    EXPECT_EQ(onceSent, 1);
}

TEST_F(ClassicTrackerTest, ASaleIsTwoHitsWithOneOrderId)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    sandbox.SeedKnownVisitor();
    {
        auto tracker = Make(sandbox.Environment());
        tracker->TrackTransaction(L"Pro", L"SKU-1", 9.5, L"", 2);
    }
    const auto urls = sandbox.sent->Urls();
    // With no order id given, the tracker makes one from the client identity and a number. The
    // closing "&" keeps "_1" from also matching "_10".
    const std::wstring order = std::wstring(L"&utmtid=") + TrackerTest::kClientIdentity + L"_1&";
    int carrying = 0;
    for (const std::wstring& url : urls)
        carrying += url.find(order) != std::wstring::npos ? 1 : 0;
    // The transaction and its item, which the collector can join by this id alone.
    EXPECT_EQ(carrying, 2);
    EXPECT_TRUE(AnySentContains(L"&utmtto=19.00&utmtsp=0.00&utmttx=3.61"));
}

// A price or total that is no finite amount within the limit has no two-decimal form the collector
// could read: the sale is not sent, and the hits around it are.
TEST_F(ClassicTrackerTest, ASaleWithoutAFiniteAmountInRangeIsNotSent)
{
    const struct
    {
        double price;
        int quantity;
        bool sent;
    } cases[] = {
        {std::numeric_limits<double>::infinity(), 1, false},
        {-std::numeric_limits<double>::infinity(), 1, false},
        {std::numeric_limits<double>::quiet_NaN(), 1, false},
        {1e300, 1, false},
        {HitRules::kMaxSaleAmount * 2, 1, false},
        {HitRules::kMaxSaleAmount, 2, false}, // the total beyond the limit
        {1e300, 0, false},                    // a total of 0, but no price to name
        {HitRules::kMaxSaleAmount, 1, true},
        {-9.5, 2, true},
        {9.5, 2, true},
    };
    for (const auto& c : cases)
    {
        TrackerTest::Sandbox own;
        own.WriteConfig(TrackerTest::ConsentingConfig(own.DataFolder()));
        own.SeedKnownVisitor();
        {
            auto tracker = Make(own.Environment());
            tracker->TrackTransaction(L"Pro", L"SKU-1", c.price, L"O-1", c.quantity);
            // A hit after the sale shows that a refused sale does not stop the tracker.
            tracker->TrackPage(L"After");
        }
        std::vector<std::wstring> kinds;
        for (const std::wstring& url : own.sent->Urls())
            kinds.push_back(KindOf(url));
        // The first page is the start, the last one the page tracked after the sale; a sale that
        // is sent puts its transaction and item between them.
        const std::vector<std::wstring> expected =
            c.sent ? std::vector<std::wstring>{L"page", L"transaction", L"item", L"page"}
                   : std::vector<std::wstring>{L"page", L"page"};
        EXPECT_EQ(kinds, expected) << c.price << " x " << c.quantity;
    }
}

// The tracker is still alive when the file is read, so its destructor cannot be what saved the
// counts.
TEST_F(ClassicTrackerTest, CountsAreSavedWhileTheTrackerLives)
{
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder()));
    sandbox.SeedKnownVisitor();
    auto tracker = Make(sandbox.Environment());
    tracker->TrackEvent(L"Scan", L"Done", L"", L"", L"", 0);
    // The file holds the event under its hashed key, so the key is built here from the same texts,
    // with the product name in the last place.
    const std::string key =
        Utf8(ClassicRequest::EventKey(TrackerTest::Hit(HitType::Event, L"", L"Scan", L"", L"Done", L"Altivo")));
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        return TestSupport::ReadWholeFile(sandbox.DataFolder() + L"statbeacon.xml").find(key) != std::string::npos;
    })) << "a host that never drops its last use must not lose the counts";
}
