// The tray's request handler inside the test program, against probe modules of
// a fixture installation: what each request type does for each kind of module
// and sender, what is refused, the answers' bytes, and requests at once.
#include "framework/tray/ModuleRecords.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/TrayInstallation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const wchar_t* kRefused = L"<none>";

// "refused", or the answer's level.
std::wstring Outcome(const std::wstring& answer, int type)
{
    if (answer == kRefused)
        return L"refused";
    const ModuleResult result = ReadModuleResult(answer);
    if (result.request.requestType != type)
        return L"unreadable";
    return std::to_wstring(static_cast<int>(result.level));
}

struct Case
{
    int type;
    const wchar_t* module;
    enum Sender
    {
        Peer,
        Main,
        Tray,
        Unknown
    } sender;
    const wchar_t* outcome;
};

class RequestHandlerTest : public ::testing::Test
{
  protected:
    TrayInstallation installation;
    ModuleCache cache{installation.Folder()};
    CountingEvents events;
    RequestHandler handler{cache, installation.Policy(), &events};

    std::wstring SenderOf(Case::Sender sender) const
    {
        switch (sender)
        {
        case Case::Main:
            return installation.MainProgram();
        case Case::Tray:
            return installation.Tray();
        case Case::Unknown:
            return L"";
        default:
            return installation.OtherPeer();
        }
    }
};
} // namespace

TEST_F(RequestHandlerTest, TypesModulesAndSenders)
{
    const Case cases[] = {
        // Check and resolve run here, on modules that run checks; a page of its own keeps the resolve.
        {1, TrayInstallation::kCheckModule, Case::Peer, L"42"},
        {1, TrayInstallation::kResultsOnly, Case::Peer, L"refused"},
        {1, TrayInstallation::kPageModule, Case::Peer, L"42"},
        {2, TrayInstallation::kCheckModule, Case::Peer, L"0"},
        {2, TrayInstallation::kPageModule, Case::Peer, L"refused"},
        {2, TrayInstallation::kResultsOnly, Case::Peer, L"refused"},
        // Switches need the switch bit.
        {3, TrayInstallation::kSwitchModule, Case::Peer, L"0"},
        {3, TrayInstallation::kCheckModule, Case::Peer, L"refused"},
        {4, TrayInstallation::kSwitchModule, Case::Peer, L"0"},
        {4, TrayInstallation::kPageModule, Case::Peer, L"refused"},
        // Keep-alive: 100 while nothing runs, for any valid name, loaded or not.
        {5, TrayInstallation::kResultsOnly, Case::Peer, L"100"},
        {5, L"NoSuchModule", Case::Peer, L"100"},
        {5, L"a\\b", Case::Peer, L"refused"},
        {6, TrayInstallation::kCheckModule, Case::Peer, L"100"},
        {6, TrayInstallation::kResultsOnly, Case::Peer, L"refused"},
        // Sync requests and unknown types only load the module.
        // The anonymous sync request names no module: nothing to load.
        {9, TrayInstallation::kResultsOnly, Case::Peer, L"refused"},
        {12, TrayInstallation::kResultsOnly, Case::Peer, L"0"},
        {77, TrayInstallation::kResultsOnly, Case::Peer, L"0"},
        // Modules that cannot be had.
        {1, L"NoSuchModule", Case::Peer, L"refused"},
        {9, L"NoSuchModule", Case::Peer, L"refused"},
        {1, TrayInstallation::kUntrusted, Case::Peer, L"refused"},
        {1, L"..", Case::Peer, L"refused"},
        {1, L"", Case::Peer, L"refused"},
        // Per-sender types.
        {7, L"", Case::Peer, L"0"},
        {8, L"", Case::Main, L"0"},
        {8, L"", Case::Peer, L"refused"},
        {8, L"", Case::Tray, L"refused"},
        {10, L"", Case::Main, L"0"},
        {10, L"", Case::Peer, L"refused"},
        {11, L"", Case::Main, L"0"},
        {11, L"", Case::Unknown, L"refused"},
        {13, L"", Case::Tray, L"0"},
        {13, L"", Case::Main, L"refused"},
        {13, L"", Case::Unknown, L"refused"},
        {1, TrayInstallation::kCheckModule, Case::Unknown, L"42"},
    };
    for (const Case& c : cases)
    {
        const std::wstring answer = Ask(handler, Request(c.type, c.module), SenderOf(c.sender));
        EXPECT_EQ(Outcome(answer, c.type), c.outcome)
            << "type " << c.type << " module " << Utf8(c.module) << " sender " << c.sender << ": " << Utf8(answer);
    }
    EXPECT_EQ(events.quickAttendance, 1);
    // Every check and resolve told the UI thread of its start and end.
    EXPECT_EQ(events.started, events.ended);
    EXPECT_EQ(handler.Busy(), 0);
}

TEST_F(RequestHandlerTest, AnswersMatchTheirGoldens)
{
    const std::wstring peer = installation.OtherPeer();
    const std::wstring check = Ask(handler, Request(1, TrayInstallation::kCheckModule), peer);
    EXPECT_TRUE(MatchesGolden(L"tray\\answer-01-check.json", Utf8(check)));
    EXPECT_TRUE(MatchesGolden(L"tray\\answer-05-progress.json",
                              Utf8(Ask(handler, Request(5, TrayInstallation::kCheckModule), peer))));
    EXPECT_TRUE(MatchesGolden(L"tray\\answer-06-cancel.json",
                              Utf8(Ask(handler, Request(6, TrayInstallation::kCheckModule), peer))));

    ModuleMessage on;
    on.requestType = ModuleRequest::kSwitch;
    on.identifier = TrayInstallation::kSwitchModule;
    on.switchValue = 1;
    on.switchParam = 2;
    const std::wstring onText = WriteModuleMessage(on);
    ASSERT_NE(Ask(handler, Utf8(onText), peer), kRefused);
    EXPECT_TRUE(MatchesGolden(L"tray\\answer-04-switch-state.json",
                              Utf8(Ask(handler, Request(4, TrayInstallation::kSwitchModule), peer))));
}

TEST_F(RequestHandlerTest, BadRequestsGetNoAnswerAndServingGoesOn)
{
    const std::string cases[] = {
        "",                                                                            // empty
        "{\"ModuleRequest\":5,",                                                       // not JSON
        "[{\"ModuleRequest\":5,\"ModuleIdentificator\":\"Bits_3\"}]",                  // not an object
        "{\"ModuleIdentificator\":\"Bits_3\"}",                                        // no type
        "{\"ModuleRequest\":5,\"ModuleIdentificator\":\"Bits\xff\xfe\"}",              // not UTF-8
        std::string("{\"ModuleRequest\":5,\"ModuleIdentificator\":\"Bits_3\"}\0", 51), // a zero inside
    };
    for (const std::string& request : cases)
    {
        const TestSupport::TraceLogWatch trace;
        EXPECT_EQ(Ask(handler, request, installation.OtherPeer()), kRefused) << request;
        EXPECT_TRUE(trace.Contains(L"Tray ### ")) << request;
    }
    EXPECT_EQ(Outcome(Ask(handler, Request(5, TrayInstallation::kResultsOnly), installation.OtherPeer()), 5), L"100");
    EXPECT_EQ(handler.Busy(), 0);
}

TEST_F(RequestHandlerTest, AnswerOverTheLimitDropsItsSubResults)
{
    ModuleResult result;
    result.request.identifier = L"Bits_30F";
    result.request.requestType = ModuleRequest::kCheck;
    result.level = 42.0;
    result.resultText = L"2 findings";
    result.subResults = std::wstring(4000, L'x');
    std::vector<wchar_t> reply(1000);
    const TestSupport::TraceLogWatch trace;
    const uint32_t bytes = RequestHandler::WriteAnswer(result, reply.data(), 2000);
    ASSERT_GT(bytes, 0u);
    const ModuleResult read = ReadModuleResult(reply.data());
    EXPECT_EQ(read.level, 42.0);
    EXPECT_EQ(read.resultText, L"2 findings");
    EXPECT_EQ(read.subResults, L"");
    EXPECT_TRUE(trace.Contains(L"sub-results are dropped"));
    // Too long even without them: no answer at all, never a cut one.
    EXPECT_EQ(RequestHandler::WriteAnswer(result, reply.data(), 20), 0u);
}

TEST_F(RequestHandlerTest, KeepAlivesAreAnsweredDuringALongCheck)
{
    // Five steps 5 s apart: a check of 20 s.
    installation.SetPace(TrayInstallation::kCheckModule, 5000);
    const std::wstring peer = installation.OtherPeer();
    auto check =
        std::async(std::launch::async, [&] { return Ask(handler, Request(1, TrayInstallation::kCheckModule), peer); });
    std::vector<int> levels;
    size_t answeredWhileRunning = 0;
    const auto start = std::chrono::steady_clock::now();
    while (check.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout)
    {
        const ModuleResult alive = ReadModuleResult(Ask(handler, Request(5, TrayInstallation::kCheckModule), peer));
        levels.push_back(static_cast<int>(alive.level));
        if (check.wait_for(std::chrono::seconds(0)) == std::future_status::timeout)
            ++answeredWhileRunning;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(19));
    EXPECT_EQ(Outcome(check.get(), 1), L"42");
    // A keep-alive that waited for the check would be answered only after its end; the last
    // one asked may meet the end by chance.
    ASSERT_GE(levels.size(), 3u);
    EXPECT_GE(answeredWhileRunning + 1, levels.size());
    // The run's own progress while it ran, not "nothing runs".
    EXPECT_LT(levels.front(), 100);
    EXPECT_GT(levels[levels.size() / 2], 0);
    EXPECT_LT(levels[levels.size() / 2], 100);
}

TEST_F(RequestHandlerTest, CancelReachesTheRunningCheck)
{
    // Five steps 5 s apart: 20 s unless cancelled.
    installation.SetPace(TrayInstallation::kCheckModule, 5000);
    const std::wstring peer = installation.OtherPeer();
    auto check =
        std::async(std::launch::async, [&] { return Ask(handler, Request(1, TrayInstallation::kCheckModule), peer); });
    // Every 500 ms while the check is pending, as the sender does: one may come before the run begins,
    // and the check ends by itself after its 20 s at the latest.
    while (check.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout)
    {
        // Named in another letter case: the same module object.
        EXPECT_EQ(Outcome(Ask(handler, Request(6, L"bits_30f"), peer), 6), L"100");
    }
    ASSERT_EQ(check.wait_for(TestSupport::kHangGuard), std::future_status::ready);
    // The cancelled outcome: a cancel that came only after the check's 20 s would leave its 42.
    EXPECT_EQ(Outcome(check.get(), 1), L"0");
    EXPECT_EQ(cache.LoadAttempts(), 1);
}

TEST_F(RequestHandlerTest, SimultaneousRequestsLoadANewModuleOnce)
{
    installation.AddProbe(L"Bits_7");
    std::vector<std::future<std::wstring>> answers;
    for (int i = 0; i < 6; ++i)
        answers.push_back(std::async(std::launch::async, [&, i] {
            return Ask(handler, Request(i % 2 == 0 ? 12 : 1, L"Bits_7"), installation.OtherPeer());
        }));
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_NE(answers[i].get(), kRefused) << i;
    EXPECT_EQ(cache.LoadAttempts(), 1);
}

TEST_F(RequestHandlerTest, AfterStopNothingIsAnswered)
{
    handler.Stop();
    EXPECT_EQ(Ask(handler, Request(5, TrayInstallation::kResultsOnly), installation.OtherPeer()), kRefused);
    EXPECT_EQ(handler.Busy(), 0);
}
