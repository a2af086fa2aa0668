// The vidararid host over the test module HostWatch: what it asks a task and
// in which order, entries shown with their buttons (in the real cockpit too)
// and answered as pressed, the profile and the per-task choices, changes while
// it runs, and tasks that hang or throw in their stop.
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"

#include "foundation/system/TrustedLibrary.h"
#include "framework/include/Cockpit.h"
#include "tests/modules/outside/vidazuzevudiruv/HostFixture.h"
#include "tests/support/CockpitPopup.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace vidazuzevudiruv;

namespace
{
constexpr wchar_t kNotice[] = L"NoticeVidaRarid";
constexpr wchar_t kManual[] = L"ManualVidaRarid";
constexpr wchar_t kStubborn[] = L"StubbornVidaRarid";
constexpr wchar_t kFullHeader[] = L"Drive C: is nearly full";
constexpr wchar_t kFullText[] = L"C: has 4 % free space and 2.1 GB of junk.";
constexpr wchar_t kSolvedHeader[] = L"Space freed on C:";
constexpr wchar_t kSolvedLine[] = L"solve|Full_C:\\|C:\\#####2.1 GB & <more>|NoticeVidaRarid";

bool Runs(const VidaRaridHost& host, const wchar_t* task)
{
    const std::vector<std::wstring> running = host.RunningTasks();
    return std::find(running.begin(), running.end(), task) != running.end();
}

bool LastNotificationHeld()
{
    const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, kLastNotificationEvent);
    const bool held = event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    if (event != nullptr)
        CloseHandle(event);
    return held;
}

// Writes the choice the cockpit's options page writes for a task.
void Choose(HostSettings& settings, const wchar_t* task, bool disable, bool autosolve)
{
    ASSERT_TRUE(settings.Update([&](SimpleXMLElement&, SimpleXMLElement& all) {
        SimpleXMLElement* element = all.FindChild(task);
        if (element == nullptr)
            element = all.AddChild(task, L"");
        element->AddChild(L"disable", disable ? 1 : 0, true);
        element->AddChild(L"autosolve", autosolve ? 1 : 0, true);
        return true;
    }));
}

// The shipped cockpit library of the test installation, created for this process.
class RealCockpit
{
  public:
    RealCockpit()
        : m_library(LoadTrustedLibrary(
              KvOSAL::KvPath((TestSupport::ProgramFolder() + L"modules\\panelview\\Panelview.dll").c_str())))
    {
        if (auto create = reinterpret_cast<CreateCockpitFunction>(
                reinterpret_cast<void*>(GetProcAddress(m_library, "CreateCockpit"))))
            m_cockpit = create();
    }
    ~RealCockpit()
    {
        if (auto destroy = reinterpret_cast<DestroyCockpitFunction>(
                reinterpret_cast<void*>(GetProcAddress(m_library, "DestroyCockpit"))))
            destroy();
        if (m_library != nullptr)
            FreeLibrary(m_library);
    }
    RealCockpit(const RealCockpit&) = delete;
    RealCockpit& operator=(const RealCockpit&) = delete;
    ICockpit* Get() const { return m_cockpit; }

  private:
    HMODULE m_library = nullptr;
    ICockpit* m_cockpit = nullptr;
};
} // namespace

TEST(VidaRaridHostRules, ButtonsMapToEntryActionsAndOnlyAnOpenEntryIsSolvedUnasked)
{
    VidaRaridEntry entry;
    entry.state = 0;
    entry.automodePossible = true;
    entry.buttons.solve = L"Solve";
    entry.buttons.reset = L"Later";
    entry.buttons.finalize = L"Finish";
    const std::vector<EntryButton> buttons = ButtonsOf(entry);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].action, kActionSolve);
    EXPECT_EQ(buttons[1].action, kActionReset);
    EXPECT_EQ(buttons[2].action, kActionFinalize);
    // A task's answer (solved, reset, started) that kept its Solve text offers the rest, never Solve;
    // an entry that names no state is still open.
    for (const int state : {1, 2, 3, VidaRaridEntry::kUnsetNumber})
    {
        VidaRaridEntry answered = entry;
        answered.state = state;
        const std::vector<EntryButton> shown = ButtonsOf(answered);
        const bool open = state == VidaRaridEntry::kUnsetNumber;
        ASSERT_EQ(shown.size(), open ? 3u : 2u) << state;
        EXPECT_EQ(shown[0].action, open ? kActionSolve : kActionReset) << state;
    }

    const TaskChoice solving{false, true, true};
    struct Case
    {
        const char* name;
        TaskChoice choice;
        void (*change)(VidaRaridEntry&);
        bool solved;
    };
    const Case cases[] = {
        {"open entry of a solving task", solving, [](VidaRaridEntry&) {}, true},
        {"task only watches", {false, false, true}, [](VidaRaridEntry&) {}, false},
        {"task may not solve by itself", {false, true, false}, [](VidaRaridEntry&) {}, false},
        {"entry asks for the user", solving, [](VidaRaridEntry& e) { e.forceManual = true; }, false},
        {"entry not offered for solving unasked", solving, [](VidaRaridEntry& e) { e.automodePossible = false; },
         false},
        // A solved entry that still carries its Solve text is never solved again.
        {"entry already solved", solving, [](VidaRaridEntry& e) { e.state = 1; }, false},
        {"entry without Solve", solving, [](VidaRaridEntry& e) { e.buttons.solve.clear(); }, false},
    };
    for (const Case& test : cases)
    {
        VidaRaridEntry changed = entry;
        test.change(changed);
        EXPECT_EQ(SolvesByItself(test.choice, changed), test.solved) << test.name;
    }
}

TEST(VidaRaridHost, AnEntryShowsInTheCockpitWithItsButtonsAndAPressAnswersTheTask)
{
    HostFixture fixture;
    HostSettings settings(fixture.SettingsPath());
    // Only the drive report: its message is the one on screen.
    Choose(settings, kManual, true, false);
    RealCockpit cockpit;
    ASSERT_NE(cockpit.Get(), nullptr);
    TestSupport::TraceLogWatch trace;
    {
        VidaRaridHost host(fixture.Seams());
        host.SetCockpit(cockpit.Get());
        host.Start(fixture.InstallFolder());
        // Its settings are asked before it starts.
        EXPECT_LT(fixture.LogIndex(L"settings|NoticeVidaRarid"), fixture.LogIndex(L"start|NoticeVidaRarid"));
        EXPECT_FALSE(fixture.Logged(L"start|ManualVidaRarid"));

        const std::wstring shown = std::wstring(L"CP ### ShowMessageExt: ") + kFullHeader + L" - " + kFullText;
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            return trace.OwnLinesContain(shown) && TestSupport::CockpitFullyShown() &&
                   TestSupport::CockpitChild(kActionSolve + 2024) != nullptr;
        })) << trace.NewText().c_str();
        EXPECT_NE(TestSupport::CockpitChild(kActionReset + 2024), nullptr);
        EXPECT_TRUE(LastNotificationHeld());

        // Closed without an answer: the tray's "last message" shows it again.
        TestSupport::CloseCockpitPage();
        ASSERT_TRUE(TestSupport::WaitFor([] { return !IsWindowVisible(TestSupport::CockpitPopup()); }));
        EXPECT_TRUE(LastNotificationHeld());
        ASSERT_TRUE(host.ShowLastNotification());
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            return trace.OwnLinesWith(shown) >= 2 && TestSupport::CockpitFullyShown() &&
                   TestSupport::CockpitChild(kActionSolve + 2024) != nullptr;
        }));

        TestSupport::PressCockpitButton(kActionSolve);
        // The entry comes back as the task wrote it, and the task's answer is shown.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(kSolvedLine); })) << trace.NewText().c_str();
        EXPECT_TRUE(TestSupport::WaitFor(
            [&] { return trace.OwnLinesContain(std::wstring(L"CP ### ShowMessageExt: ") + kSolvedHeader); }));
        // Judged once the task's answer is shown: it wrote its whole solve before it answered.
        EXPECT_FALSE(fixture.Logged(L"unasked|NoticeVidaRarid"));
        EXPECT_FALSE(LastNotificationHeld());
        EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID action 1 on NoticeVidaRarid"));
        EXPECT_TRUE(host.WaitIdle(TestSupport::kHangGuardMs));
    }
    // Every task stopped before the module went.
    const int stopped = fixture.LogIndex(L"stop|NoticeVidaRarid");
    EXPECT_GE(stopped, 0);
    EXPECT_LT(stopped, fixture.LogIndex(L"module destroyed"));
    EXPECT_LT(fixture.LogIndex(L"stop|StubbornVidaRarid"), fixture.LogIndex(L"module destroyed"));
    EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID all tasks stopped"));
    EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID unload HostWatch"));
    EXPECT_FALSE(LastNotificationHeld());

    // Both entries are in the task's history.
    size_t events = 0;
    settings.Read([&](SimpleXMLElement&, SimpleXMLElement& all) {
        if (SimpleXMLElement* notice = all.FindChild(kNotice))
            if (SimpleXMLElement* history = notice->FindChild(L"Events"))
                events = history->GetChildCount();
    });
    EXPECT_GE(events, 2u);
}

TEST(VidaRaridHost, WithoutACockpitAnEntryGoesToTheTraysBalloon)
{
    HostFixture fixture;
    std::mutex lock;
    std::vector<std::wstring> balloons;
    HostSeams seams = fixture.Seams();
    seams.showWithoutCockpit = [&](const std::wstring& header, const std::wstring& text) {
        std::lock_guard<std::mutex> hold(lock);
        balloons.push_back(header + L" - " + text);
    };
    VidaRaridHost host(seams);
    host.Start(fixture.InstallFolder());
    const std::wstring expected = std::wstring(kFullHeader) + L" - " + kFullText;
    EXPECT_TRUE(TestSupport::WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(balloons.begin(), balloons.end(), expected) != balloons.end();
    }));
}

TEST(VidaRaridHost, TheProfileAndEachTasksChoiceDecideWhatRunsAndWhatIsSolvedUnasked)
{
    enum Override
    {
        kNone,
        kOff,
        kWatch,
        kSolve
    };
    struct Case
    {
        int profile;
        const wchar_t* task; // the task whose choice the user changed after the profile
        Override choice;
        bool noticeRuns;
        bool noticeSolvedUnasked;
        bool manualRuns;
    };
    const Case cases[] = {
        {kProfileWarn, kNotice, kNone, true, false, true},
        {kProfileScan, kNotice, kNone, true, true, true},
        {kProfileOff, kNotice, kNone, false, false, false},
        {kProfileWarn, kNotice, kSolve, true, true, true},
        {kProfileScan, kNotice, kOff, false, false, true},
        {kProfileScan, kNotice, kWatch, true, false, true},
        {kProfileOff, kNotice, kWatch, true, false, false},
        // A task that may not solve by itself never does, whatever the file says.
        {kProfileScan, kManual, kSolve, true, true, true},
    };
    for (const Case& test : cases)
    {
        const std::string name = "profile " + std::to_string(test.profile) + " choice " + std::to_string(test.choice);
        HostFixture fixture;
        HostSettings settings(fixture.SettingsPath());
        ASSERT_TRUE(settings.SetProfile(test.profile)) << name;
        {
            // The first start writes every task's element as the profile says.
            VidaRaridHost first(fixture.Seams());
            first.Start(fixture.InstallFolder());
        }
        if (test.choice != kNone)
            Choose(settings, test.task, test.choice == kOff, test.choice == kSolve);
        fixture.ClearLog();

        // A restart: profile and choices come from the file.
        RecordingCockpit cockpit;
        VidaRaridHost host(fixture.Seams());
        host.SetCockpit(&cockpit);
        host.Start(fixture.InstallFolder());
        EXPECT_EQ(Runs(host, kNotice), test.noticeRuns) << name;
        EXPECT_EQ(Runs(host, kManual), test.manualRuns) << name;
        EXPECT_EQ(Runs(host, kStubborn), test.profile != kProfileOff) << name;
        EXPECT_EQ(settings.Profile(), test.profile) << name;
        if (test.noticeSolvedUnasked)
        {
            EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(kSolvedLine); })) << name;
            // Marked so: a task whose solve would act without asking only reports. Its line follows the solve's
            // from the task's own thread.
            EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(L"unasked|NoticeVidaRarid"); })) << name;
        }
        else if (test.noticeRuns)
        {
            EXPECT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(kFullHeader) == 1; })) << name;
        }
        if (test.manualRuns)
        {
            // The manual task's finding is always the user's to answer.
            EXPECT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(L"Something to look at") == 1; })) << name;
            EXPECT_FALSE(fixture.Logged(L"solve|Finding||ManualVidaRarid")) << name;
        }
        EXPECT_TRUE(host.WaitIdle(TestSupport::kHangGuardMs));
        if (!test.noticeSolvedUnasked)
        {
            EXPECT_FALSE(fixture.Logged(kSolvedLine)) << name;
        }
    }
}

TEST(VidaRaridHost, ATaskWhoseMessageWaitsForAnAnswerIsNotStartedAgainUntilItIsAnswered)
{
    HostFixture fixture;
    HostSettings settings(fixture.SettingsPath());
    // Only the task whose run body ends after its report.
    Choose(settings, kNotice, true, false);
    std::atomic<ULONGLONG> now{1000};
    HostSeams seams = fixture.Seams();
    seams.clock = [&] { return now.load(); };
    TestSupport::TraceLogWatch trace;
    RecordingCockpit cockpit;
    VidaRaridHost host(seams);
    host.SetCockpit(&cockpit);
    host.Start(fixture.InstallFolder());
    const std::wstring finding = L"Something to look at";
    ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(finding) == 1; }));

    const std::wstring waits = L"VIDARARID ManualVidaRarid is not started again: its message waits for an answer";
    const std::wstring again = L"VIDARARID start ManualVidaRarid again";
    const auto lines = [&](const std::wstring& line) { return trace.OwnLinesWith(line); };
    // The host's clock moves on by a whole rest and the host polls, round after round, until done holds.
    const auto restUntil = [&](const std::function<bool()>& done) {
        return TestSupport::WaitFor([&] {
            now += seams.restartMs;
            host.PollNow();
            return host.WaitIdle(TestSupport::kHangGuardMs) && done();
        });
    };
    // Judged after a rest: kept back, or (wrongly) started again.
    ASSERT_TRUE(restUntil([&] { return lines(waits) + lines(again) > 0; }));
    EXPECT_EQ(lines(again), 0u) << "started again while its message was shown";

    // Closed without an answer: it runs again, and its new message waits in turn.
    ASSERT_TRUE(cockpit.Press(finding, kCockpitNoButton));
    ASSERT_TRUE(restUntil([&] { return lines(again) > 0; }));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(finding) == 2; }));
    const size_t kept = lines(waits);
    ASSERT_TRUE(restUntil([&] { return lines(waits) + lines(again) > kept + 1; }));
    EXPECT_EQ(lines(again), 1u);

    // Answered with a button: the same.
    ASSERT_TRUE(cockpit.Press(finding, kActionReset));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(L"reset|Finding|ManualVidaRarid"); }));
    ASSERT_TRUE(restUntil([&] { return lines(again) > 1; }));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(finding) == 3; }));
}

TEST(VidaRaridHost, ChangedSettingsTakeEffectWhileItRuns)
{
    HostFixture fixture;
    RecordingCockpit cockpit;
    VidaRaridHost host(fixture.Seams());
    host.SetCockpit(&cockpit);
    host.Start(fixture.InstallFolder());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(kFullHeader) == 1; }));
    HostSettings settings(fixture.SettingsPath());

    // The options page turns one task off.
    Choose(settings, kNotice, true, false);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !Runs(host, kNotice) && fixture.Logged(L"stop|NoticeVidaRarid"); }));
    EXPECT_TRUE(Runs(host, kManual));
    // The wizard in the main program: off, then warn again.
    ASSERT_TRUE(settings.SetProfile(kProfileOff));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return host.RunningTasks().empty(); }));
    ASSERT_TRUE(settings.SetProfile(kProfileWarn));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return host.RunningTasks().size() == 3; }));
    // Started again, the task reports again.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return cockpit.CountOf(kFullHeader) == 2; }));
    // A press on the message of the earlier start reaches the running task.
    EXPECT_TRUE(cockpit.Press(kFullHeader, kActionReset));
    EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(L"reset|Full_C:\\|NoticeVidaRarid"); }));
}

TEST(VidaRaridHost, ATaskThatHangsOrThrowsInItsStopIsDroppedAndTheOthersStop)
{
    struct Case
    {
        const wchar_t* sidecar;
        const wchar_t* traced;
    };
    const Case cases[] = {
        {L"HostWatch-hang.txt", L"VIDARARID StubbornVidaRarid did not stop within 1000 ms: dropped"},
        {L"HostWatch-throw.txt", L"VIDARARID StubbornVidaRarid failed in its stop: dropped"},
    };
    for (const Case& test : cases)
    {
        HostFixture fixture;
        TestSupport::TraceLogWatch trace;
        fixture.Steer(test.sidecar, true);
        HostSeams seams = fixture.Seams();
        // The hanging stop lasts until the test lets it go, so a short bound can only drop it sooner. A slow
        // machine may drop the other tasks' stops too: nothing below depends on their ends.
        const bool hangs = std::wstring(test.sidecar) == L"HostWatch-hang.txt";
        if (hangs)
            seams.stopBoundMs = 1000;
        VidaRaridHost host(seams);
        host.Start(fixture.InstallFolder());
        ASSERT_EQ(host.RunningTasks().size(), 3u);
        // The stubborn stop never ends by itself: a host that waited for it would hang.
        host.Stop();
        if (hangs)
        {
            EXPECT_FALSE(fixture.Logged(L"stop|StubbornVidaRarid")) << "the host returned only once it stopped";
        }
        EXPECT_TRUE(trace.OwnLinesContain(test.traced)) << trace.NewText().c_str();
        EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(L"stop|NoticeVidaRarid"); }));
        EXPECT_TRUE(TestSupport::WaitFor([&] { return fixture.Logged(L"stop|ManualVidaRarid"); }));
        // The module stays: what the dropped task may still run keeps its code.
        EXPECT_FALSE(fixture.Logged(L"module destroyed"));
        EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID HostWatch stays loaded"));
        // Let go, the stubborn stop ends; only then may the test free the module.
        fixture.Steer(test.sidecar, false);
        ASSERT_TRUE(host.WaitForDroppedStops(TestSupport::kHangGuardMs));
        EXPECT_TRUE(fixture.Logged(L"stop|StubbornVidaRarid"));
        fixture.FreeKeptModule();
    }
}
