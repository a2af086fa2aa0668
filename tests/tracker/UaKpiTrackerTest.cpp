// The Universal Analytics and KPI trackers against a recording sender: the
// start marker, the client id, a missing property, the offline wait, sales,
// the choice of the main tracker, and consent for both.
#include "tests/support/TraceLogWatch.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "foundation/paths/InstallConfig.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/kpi/KpiTracker.h"
#include "tracker/library/TrackerChoice.h"
#include "tracker/ua/UaTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace tracker;

namespace
{
// Runs the UA and KPI trackers and the functions that choose them from config file to recorded
// request. Each test writes the config before it builds a tracker, makes the Track calls, and
// reads the sandbox's SentLog. Where exact counts matter the tracker is mostly destroyed first, so
// that its worker can add nothing more; where it stays alive, WaitFor polls the log. The log
// belongs to the sandbox, so trackers made one after another from the same sandbox add to the same
// list.
std::string UaConfig(const std::string& extra = std::string())
{
    return "[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=https://127.0.0.1/collect/ua\r\n[install]\r\ntracking=1\r\n"
           "ProductName=Altivo\r\n" +
           extra;
}

// The extra lines land in [install], ahead of [web], so they must be whole lines ending in a line
// break.
std::string KpiConfig(const std::string& extra = std::string())
{
    return "[install]\r\ntracking=1\r\nlanguage=de_DE\r\nProductName=Altivo\r\n" + extra +
           "[web]\r\nPIWIKURL=https://127.0.0.1/collect/kpi\r\n";
}

// Counts matching lines, not matches: a request that holds the text twice counts once.
int CountContaining(const std::vector<std::wstring>& lines, const std::wstring& text)
{
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::wstring& line) { return line.find(text) != std::wstring::npos; }));
}

// MakeMainTracker and MakeKpiTracker return a raw pointer that the caller has to delete;
// TrackerPointer does it at the end of the scope.
struct Deleter
{
    void operator()(TrackerBase* tracker) const { delete tracker; }
};
using TrackerPointer = std::unique_ptr<TrackerBase, Deleter>;
} // namespace

TEST(UaTracker, OnlyTheFirstPostOfARunCarriesTheStartMarker)
{
    for (const bool continues : {false, true})
    {
        TrackerTest::Sandbox sandbox;
        sandbox.WriteConfig(UaConfig());
        {
            UaTracker tracker(sandbox.Environment());
            // Has to come before the first Track call, because the first post is the one that
            // carries the marker or not.
            tracker.SetSessionContinues(continues);
            tracker.TrackEvent(L"Clicks", L"Ok", L"", L"", L"", 0);
            tracker.TrackPage(L"Report");
        }
        const auto posts = sandbox.sent->Urls();
        // Two calls give three posts, since the tracker puts a start in front of the event.
        ASSERT_EQ(posts.size(), 3u) << continues;
        EXPECT_NE(posts[0].find(L"&t=pageview&dp=%2FAltivo"), std::wstring::npos) << "a start comes first";
        EXPECT_NE(posts[0].find(L"https://127.0.0.1/collect/ua?z=5000\t"), std::wstring::npos);
        const std::wstring marker = L"&sc=start";
        // The marker has to be the very end of the post. The size test comes first because a
        // shorter text would make the subtraction wrap and substr throw.
        EXPECT_EQ(posts[0].size() > marker.size() && posts[0].substr(posts[0].size() - marker.size()) == marker,
                  !continues)
            << continues;
        EXPECT_EQ(CountContaining(posts, L"&sc=start"), continues ? 0 : 1);
        EXPECT_NE(posts[1].find(L"&t=event&ec=Clicks&ea=Ok"), std::wstring::npos);
        EXPECT_EQ(posts[1].find(L"&ev="), std::wstring::npos) << "an empty value is left out";
    }
}

TEST(UaTracker, ClientIdIsMadeOnceAndReadInTheNextRun)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(UaConfig());
    std::wstring first;
    {
        UaTracker tracker(sandbox.Environment());
        // The scope ends this tracker before the next is built, so the id can only carry over
        // through what was stored.
        first = tracker.ClientId();
    }
    // 32 hex digits and four dashes. The checks below index as far as 23, so a shorter id must
    // stop the test here.
    ASSERT_EQ(first.size(), 36u);
    for (const size_t dash : {8, 13, 18, 23})
        EXPECT_EQ(first[dash], L'-') << dash;
    // Positions 14 and 19 open the third and fourth groups, where ClientIdFromDigest puts its
    // fixed 4 and a.
    EXPECT_EQ(first[14], L'4');
    EXPECT_EQ(first[19], L'a');
    TrackerEnvironment later = sandbox.Environment();
    // With another tick count, an id that depended on the clock would come out different.
    later.ticks = [] { return DWORD{9999}; };
    UaTracker next(later);
    EXPECT_EQ(next.ClientId(), first);
}

TEST(UaTracker, WithoutPropertyItSaysSoAndSendsNothing)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nURL=https://127.0.0.1/collect/ua\r\n");
    const TestSupport::TraceLogWatch log;
    {
        UaTracker tracker(sandbox.Environment());
        // A missing property does not switch the tracker off; it stays enabled and just has
        // nowhere to send.
        EXPECT_TRUE(tracker.IsEnabled());
        tracker.TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
        // Leaves the worker time for several of its 5 ms idle sleeps, so a wrong post would have
        // its chance to happen before the tracker ends.
        Sleep(50);
    }
    EXPECT_TRUE(log.OwnLinesContain(L"ERROR UA ### No tracking-id found"));
    // The attempt counter also rises for posts that fail or find no connection, so zero says more
    // than an empty URL list would.
    EXPECT_EQ(sandbox.sent->attempts, 0);
}

TEST(UaTracker, OfflineHitsWaitAndArriveOnceTheConnectionIsBack)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(UaConfig());
    // Set before the tracker exists, so that its first attempt is already offline.
    sandbox.sent->offline = true;
    UaTracker tracker(sandbox.Environment());
    tracker.TrackStart();
    // Makes sure an attempt was made without a connection before the page is queued and the
    // connection comes back.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sandbox.sent->attempts >= 1; }));
    tracker.TrackPage(L"Kept");
    sandbox.sent->offline = false;
    // An offline attempt is counted but its URL is not kept, so two URLs mean that the start and
    // the page were both delivered.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sandbox.sent->Urls().size() >= 2; }));
    const auto posts = sandbox.sent->Urls();
    // Each attempt that found no connection was followed by the wait: the last two attempts were the two posts.
    // (A gap is the wait at least, however slow the machine; a tenth spared for the clocks' steps.)
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        // The tracker is still alive and its worker may be adding to the list, so the copy needs
        // the lock.
        std::lock_guard<std::mutex> guard(sandbox.sent->lock);
        times = sandbox.sent->times;
    }
    // 300 ms times 9 / 10 gives a lower bound of 270 ms.
    const std::chrono::milliseconds wait(sandbox.Environment().offlineWaitMs * 9 / 10);
    // One offline attempt and two posts at least; with fewer, the loop below would check nothing.
    ASSERT_GE(times.size(), 3u);
    // Stops short of the last gap, which lies between two successful posts and holds only the
    // brief pause. With three times, only i = 1 is checked.
    for (size_t i = 1; i + 1 < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], wait) << "attempt " << i << " came before the wait";
    EXPECT_NE(posts[0].find(L"&sc=start"), std::wstring::npos) << "the kept first hit keeps its marker";
    EXPECT_NE(posts[1].find(L"dp=%2FKept"), std::wstring::npos);
}

TEST(UaTracker, ASaleIsTwoPostsWithOneOrderId)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(UaConfig("phash=P7\r\n"));
    std::wstring clientId;
    {
        UaTracker tracker(sandbox.Environment());
        clientId = tracker.ClientId();
        // The order id is empty, so the tracker makes one from its client id and the tick count,
        // and both posts must share it.
        tracker.TrackTransaction(L"Pro", L"SKU-1", 9.5, L"", 2);
    }
    const auto posts = sandbox.sent->Urls();
    const std::wstring order = L"&ti=" + clientId.substr(0, 8) + L"-";
    EXPECT_EQ(CountContaining(posts, order), 2);
    // The transaction carries the total, 9.5 times 2 = 19.00; the item post below keeps the unit
    // price and the quantity apart.
    EXPECT_EQ(CountContaining(posts, L"_5000&ta=P7&tr=19.00"), 1);
    EXPECT_EQ(CountContaining(posts, L"&ta=P7&in=SKU-1&ip=9.50&iq=2"), 1);
    EXPECT_EQ(CountContaining(posts, L"Pro"), 0) << "the item name is not sent";
}

TEST(UaTracker, ASaleWithoutAFiniteAmountInRangeIsNotPosted)
{
    // Infinity and NaN are not finite; 1e300 is finite but beyond the range accepted for an
    // amount.
    for (const double price :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300})
    {
        TrackerTest::Sandbox sandbox;
        sandbox.WriteConfig(UaConfig());
        {
            UaTracker tracker(sandbox.Environment());
            tracker.TrackTransaction(L"Pro", L"SKU-1", price, L"O-1", 1);
            tracker.TrackPage(L"After");
        }
        const auto posts = sandbox.sent->Urls();
        EXPECT_EQ(CountContaining(posts, L"&t=transaction"), 0) << price;
        EXPECT_EQ(CountContaining(posts, L"&t=item"), 0) << price;
        // Only the sale is dropped; the page queued after it still goes out.
        EXPECT_EQ(CountContaining(posts, L"dp=%2FAfter"), 1) << price;
    }
}

TEST(KpiTracker, EveryEventIsSentAndSalesAreNot)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(KpiConfig());
    std::wstring installId;
    {
        KpiTracker tracker(sandbox.Environment());
        // The same event twice on purpose: both must arrive, with no merging of repeats.
        tracker.TrackEvent(L"Setup", L"Once", L"", L"", L"", 1);
        tracker.TrackEvent(L"Setup", L"Once", L"", L"", L"", 1);
        tracker.TrackTransaction(L"Pro", L"SKU-1", 9.5, L"", 2);
    }
    const auto urls = sandbox.sent->Urls();
    // Also guards the access to urls[0] below.
    ASSERT_EQ(urls.size(), 2u) << "no start hit, no sale";
    EXPECT_EQ(CountContaining(urls, L"https://127.0.0.1/collect/kpi?send_image=0&rec=1&apiv=1&idsite=1&ua="), 2);
    EXPECT_EQ(CountContaining(urls, L"&lang=de-at&rand=5000&_rcn=&_rck=&e_c=Setup&e_a=Once&e_n=&e_v="), 2);
    // Skips the five characters of "&uid="; the id then runs to the next ampersand. Were the
    // parameter absent, the checks for length and hex digits would fail.
    const size_t at = urls[0].find(L"&uid=") + 5;
    const std::wstring uid = urls[0].substr(at, urls[0].find(L'&', at) - at);
    EXPECT_EQ(uid.size(), 32u);
    EXPECT_EQ(uid.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
    KpiTracker next(sandbox.Environment());
    next.TrackPage(L"Again");
    // This tracker is still running, so the test has to wait. The third entry is its page, after
    // the two events of the first tracker.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return sandbox.sent->Urls().size() >= 3; }));
    EXPECT_NE(sandbox.sent->Urls()[2].find(L"&uid=" + uid + L"&"), std::wstring::npos) << "the id is kept";
}

TEST(TrackerChoice, UaSectionChoosesTheUaTrackerEvenSwitchedOff)
{
    TrackerTest::Sandbox classic;
    classic.WriteConfig(TrackerTest::ConsentingConfig(classic.DataFolder()));
    TrackerPointer chosen(MakeMainTracker(classic.Environment()));
    // Without a [UA] section the choice falls on the classic tracker.
    EXPECT_NE(dynamic_cast<ClassicTracker*>(chosen.get()), nullptr);

    TrackerTest::Sandbox off;
    off.WriteConfig("[UA]\r\nEnabled=0\r\nId=UA-9\r\nURL=https://127.0.0.1/collect/ua\r\n[install]\r\ntracking=1\r\n");
    {
        TrackerPointer ua(MakeMainTracker(off.Environment()));
        // The presence of the section decides, not its Enabled value. The switched-off tracker is
        // still built, and the event given to it must cause no attempt.
        ASSERT_NE(dynamic_cast<UaTracker*>(ua.get()), nullptr);
        EXPECT_FALSE(ua->IsEnabled());
        ua->TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
    }
    EXPECT_EQ(off.sent->attempts, 0);
    // The same config has no [web] section, yet a KpiTracker is returned, not null.
    TrackerPointer kpi(MakeKpiTracker(off.Environment()));
    EXPECT_NE(dynamic_cast<KpiTracker*>(kpi.get()), nullptr);
}

TEST(TrackerChoice, NeitherTrackerSendsAfterAnOptOut)
{
    const struct
    {
        const char* name;
        bool ua;
        bool byCall;
        std::string config;
    } cases[] = {
        {"UA, by call", true, true, UaConfig()},
        {"UA, tracking=0 from another process", true, false, UaConfig()},
        {"KPI, by call", false, true, KpiConfig()},
        {"KPI, tracking=0 from another process", false, false, KpiConfig()},
        {"KPI without collector", false, false, "[install]\r\ntracking=1\r\n"},
    };
    for (const auto& c : cases)
    {
        TrackerTest::Sandbox sandbox;
        sandbox.WriteConfig(c.config);
        {
            TrackerPointer tracker(c.ua ? static_cast<TrackerBase*>(new UaTracker(sandbox.Environment()))
                                        : new KpiTracker(sandbox.Environment()));
            // UA: its start and the page; KPI: the page alone.
            const size_t before = c.config.find("collect") == std::string::npos ? 0 : c.ua ? 2 : 1;
            // The word "collect" occurs only in configs that name a collector URL, so it serves as
            // the test for one. The last case has none and would wait here in vain.
            if (before > 0)
            {
                tracker->TrackPage(L"Before");
                // The earlier hits must be out before consent is withdrawn; any still queued could
                // be dropped and make the final count vary.
                ASSERT_TRUE(TestSupport::WaitFor([&] { return sandbox.sent->Urls().size() >= before; })) << c.name;
            }
            if (c.byCall)
            {
                tracker->SetEnabled(false);
            }
            else
            {
                // Changes the file without telling the tracker, which therefore has to notice the
                // new value by itself.
                ASSERT_TRUE(WriteIniString(L"install", L"tracking", L"0", sandbox.ConfigPath().c_str()));
            }
            tracker->TrackPage(L"After");
            tracker->TrackEvent(L"Late", L"Ok", L"", L"1", L"", 0);
        }
        const auto sent = sandbox.sent->Urls();
        // The count must be the same as before the opt-out, now that the tracker is gone and can
        // send nothing more.
        EXPECT_EQ(sent.size(), c.config.find("collect") == std::string::npos ? 0u : c.ua ? 2u : 1u) << c.name;
        EXPECT_EQ(CountContaining(sent, L"After") + CountContaining(sent, L"Late"), 0) << c.name;
        // The opt-out itself must not be reported either.
        EXPECT_EQ(CountContaining(sent, L"DEACTIVATED"), 0) << c.name;
        if (c.byCall)
        {
            // The default of -1 tells a missing key from a stored 0.
            EXPECT_EQ(ReadIniInt(L"install", L"tracking", -1, sandbox.ConfigPath().c_str()), 0) << c.name;
            if (c.ua)
            {
                // The UA tracker writes the refusal to its own section as well as to [install].
                EXPECT_EQ(ReadIniInt(L"UA", L"Enabled", -1, sandbox.ConfigPath().c_str()), 0) << c.name;
            }
        }
    }
}
