// The classic tracker's trace balloon, against a recording notification area:
// nothing unless [install] TrackingTraceBalloon is 1; then the icon at the
// worker's start, one balloon and trace line per request, the removal at its end.
#include "tests/support/TraceLogWatch.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "tracker/classic/ClassicTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using namespace tracker;

namespace
{
// Runs a ClassicTracker whose notifyIcon hook is a recording lambda, then compares the recorded
// shell calls with fixed expectations. RunWithBalloon writes the sandbox config, makes the test's
// calls on a tracker in an inner scope and reads the log only after that scope ends, so the icon's
// removal is in the list too. One test varies the config value and checks the order and fields of
// the calls; the other keeps the balloon calls alone and matches their texts against the trace
// lines.
struct ShellCall
{
    DWORD message = 0;
    NOTIFYICONDATAW data = {};
};

// Owned jointly by the hook and RunWithBalloon through a shared_ptr, so the hook can still record
// while the tracker is being destroyed.
struct ShellLog
{
    std::mutex lock;
    std::vector<ShellCall> calls;

    // Hands out a copy made under the lock, so the caller can walk the list without holding it.
    std::vector<ShellCall> Calls()
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }
};

using TitleAndText = std::pair<std::wstring, std::wstring>;

// Runs the calls on a tracker whose notification area records, and gives what it saw once the tracker is gone.
std::vector<ShellCall> RunWithBalloon(const std::string& balloonLine, const std::string& extra,
                                      const std::function<void(ClassicTracker&)>& calls)
{
    TrackerTest::Sandbox sandbox;
    sandbox.WriteConfig(TrackerTest::ConsentingConfig(sandbox.DataFolder(), balloonLine + extra));
    // The expected lists are exact, so a first-visit event here would add a balloon and break
    // them.
    sandbox.SeedKnownVisitor();
    const auto log = std::make_shared<ShellLog>();
    TrackerEnvironment environment = sandbox.Environment();
    environment.notifyIcon = [log](DWORD message, NOTIFYICONDATAW* data) {
        std::lock_guard<std::mutex> guard(log->lock);
        // Copies the whole structure, because the pointer is only good for the length of the call
        // while the tests read the fields after the tracker is gone.
        log->calls.push_back({message, *data});
        return TRUE;
    };
    {
        // The closing brace destroys the tracker before the log is read. Without this scope
        // NIM_DELETE could be absent from the result.
        ClassicTracker tracker(std::move(environment));
        calls(tracker);
    }
    return log->Calls();
}

std::vector<DWORD> Messages(const std::vector<ShellCall>& calls)
{
    std::vector<DWORD> messages;
    for (const ShellCall& call : calls)
        messages.push_back(call.message);
    return messages;
}
} // namespace

TEST(TraceBalloon, OnlyTheValueOneShowsTheIcon)
{
    const struct
    {
        const char* name;
        const char* line;
        bool shown;
    } cases[] = {
        {"absent", "", false},
        {"zero", "TrackingTraceBalloon=0\r\n", false},
        {"two", "TrackingTraceBalloon=2\r\n", false},
        {"text", "TrackingTraceBalloon=yes\r\n", false},
        {"one", "TrackingTraceBalloon=1\r\n", true},
    };
    for (const auto& c : cases)
    {
        const auto calls = RunWithBalloon(c.line, "", [](ClassicTracker& tracker) { tracker.TrackPage(L"Home"); });
        if (!c.shown)
        {
            EXPECT_TRUE(calls.empty()) << c.name;
            continue;
        }
        // An ASSERT, since the checks below index calls[0] to calls[2]. The single TrackPage gives
        // two NIM_MODIFY calls because the start is shown before the page.
        ASSERT_EQ(Messages(calls), (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_MODIFY, NIM_MODIFY, NIM_DELETE}))
            << "start and page, between the icon's addition and removal";
        for (const ShellCall& call : calls)
        {
            EXPECT_EQ(call.data.hWnd, GetDesktopWindow());
            EXPECT_EQ(call.data.uID, 2977u);
        }
        const NOTIFYICONDATAW& added = calls[0].data;
        // Compares the whole flag word, so one more flag, such as a tooltip, would fail as well.
        EXPECT_EQ(added.uFlags, static_cast<UINT>(NIF_ICON | NIF_MESSAGE));
        EXPECT_EQ(added.uCallbackMessage, 0x87A1u);
        EXPECT_NE(added.hIcon, nullptr);
        EXPECT_EQ(calls[1].data.uVersion, 3u);
        const NOTIFYICONDATAW& balloon = calls[2].data;
        EXPECT_EQ(balloon.uFlags, static_cast<UINT>(NIF_INFO));
        EXPECT_EQ(balloon.uTimeout, 10000u);
        EXPECT_EQ(balloon.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    }
}

TEST(TraceBalloon, EachRequestShowsItsKindAndWritesTheTraceLine)
{
    // The sale carries the total, 9.5 times 2 = 19.00, while the item below carries the unit price
    // 9.50 and the quantity 2.
    const std::wstring sale = L"Altivo - &utmtid=O-1&utmtst=P7&utmtto=19.00&utmtsp=0.00&utmttx=3.61";
    const std::wstring item = L"Altivo - &utmtid=O-1&utmipc=SKU-1&utmipn=Pro&utmipr=9.50&utmiqt=2&utmiva=en_US";
    const struct
    {
        const char* name;
        std::function<void(ClassicTracker&)> calls;
        std::vector<TitleAndText> balloons;
    } cases[] = {
        {"event first: start, partner variable, event, then the others",
         [](ClassicTracker& tracker) {
             tracker.TrackEvent(L"Clicks", L"Ok", L"x", L"3", L"", 0);
             tracker.TrackPage(L"Home");
             tracker.TrackEvent(L"Scan", L"Done", L"", L"", L"", 0);
             tracker.TrackTransaction(L"Pro", L"SKU-1", 9.5, L"O-1", 2);
         },
         {{L"GA: Pageview", L"Altivo"},
          {L"GA: Pageview", L"Altivo"}, // the variable shows the request before it again
          {L"GA: Event", L"Clicks: Ok - x (3)"},
          {L"GA: Message", L"Home"},
          {L"GA: Event", L"Scan: Done -  (1)"}, // the value the count gave it
          {L"GA: Transaction", sale},
          {L"GA: Item", item}}},
        {"start first: the variable before it has nothing to show",
         [](ClassicTracker& tracker) { tracker.TrackStart(); },
         {{L"GA: Pageview", L"Altivo"}}},
    };
    for (const auto& c : cases)
    {
        const TestSupport::TraceLogWatch trace;
        // PHASH supplies the partner code P7, which the sale text shows as utmtst=P7.
        const auto calls = RunWithBalloon("TrackingTraceBalloon=1\r\n", "PHASH=P7\r\n", c.calls);
        std::vector<TitleAndText> balloons;
        // The calls that add the icon, set its version and remove it carry no balloon, so only
        // NIM_MODIFY is compared.
        for (const ShellCall& call : calls)
            if (call.message == NIM_MODIFY)
                balloons.emplace_back(call.data.szInfoTitle, call.data.szInfo);
        EXPECT_EQ(balloons, c.balloons) << c.name;
        // Calling back() on an empty vector is undefined, so the test must stop here if nothing
        // was recorded.
        ASSERT_FALSE(calls.empty()) << c.name;
        EXPECT_EQ(calls.back().message, static_cast<DWORD>(NIM_DELETE)) << c.name;
        // A trace line is the level, the title and the text joined, for example "L06 GA: Message -
        // Home".
        for (const TitleAndText& balloon : c.balloons)
            EXPECT_TRUE(trace.OwnLinesContain(L"L06 " + balloon.first + L" - " + balloon.second))
                << c.name << ": " << Utf8(balloon.second);
    }
}
