// The check module base in this process: runs, progress through the real
// smoothing worker, results, cancel, restore points and the tray's end.
#include "framework/module/CheckModule.h"
#include "framework/loading/LiveModules.h"
#include "framework/module/SystemRestoreProgram.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using TestSupport::TraceLogWatch;

namespace
{
constexpr DWORD kReportPauseMs = 30;
// The hang guard's worth of reports: reached only when something hangs.
constexpr int kGiveUpReports = static_cast<int>(TestSupport::kHangGuardMs / kReportPauseMs);

// Runs the function given for the check or the resolve inside the real module base, so that each
// test writes its run as a lambda. The using declarations make the named base members public here,
// for the lambdas and the test bodies to call.
class ScriptedModule final : public CCheckModule
{
  public:
    using Work = std::function<void(ScriptedModule&)>;

    explicit ScriptedModule(Work check = {}, Work resolve = {})
        : m_check(std::move(check)), m_resolve(std::move(resolve))
    {
        m_title = L"Scripted";
        m_identifier = L"Scripted";
    }

    void ExecuteCheckInternal(int) override
    {
        // Calling an empty std::function throws, so a module made without work has to skip the
        // call; its run then does nothing and ends normally.
        if (m_check)
            m_check(*this);
    }
    void ExecuteResolveInternal(int) override
    {
        if (m_resolve)
            m_resolve(*this);
    }

    using CCheckModule::CreateRestorePointOrAsk;
    using CCheckModule::FinishRestorePoint;
    using CCheckModule::GetStatistics;
    using CCheckModule::IsCancelRequested;
    using CCheckModule::SetProgress;
    using CCheckModule::SetProgressSmoothing;
    using CCheckModule::SetResult;
    using CCheckModule::SetResultWithStatistics;

  private:
    Work m_check;
    Work m_resolve;
};

// What a host received; the smoothing worker calls from its own thread.
struct HostLog
{
    struct Call
    {
        double percent;
        std::wstring text;
        int textLength;
        DWORD threadId;
    };
    // Guards calls, which the worker thread may extend while the test thread reads.
    std::mutex lock;
    std::vector<Call> calls;
    // What the callback returns to the module; false asks it to stop. The tests set it without the
    // lock, so change it only while no run is active.
    bool answer = true;

    // Hands out a copy made under the lock, so a test can loop over it without holding the lock.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
};

// Runs on whichever thread reports: the worker when smoothing is on, the running thread when it is
// off. A null text is stored as "(null)" so that tests can tell it from an empty one, and other
// text is taken by its length, not up to a terminator.
bool __stdcall RecordCall(void* userData, double* percent, const wchar_t* text, int textLength)
{
    auto* log = static_cast<HostLog*>(userData);
    std::lock_guard<std::mutex> hold(log->lock);
    log->calls.push_back(
        {*percent, text ? std::wstring(text, textLength) : L"(null)", textLength, GetCurrentThreadId()});
    return log->answer;
}

// Runs a check the way a host does and returns what the host received.
std::vector<HostLog::Call> CheckWithHost(ScriptedModule& module, HostLog& host)
{
    // The callback stays set after this function returns, and a later ExecuteCheck on the same
    // module reports to the same host. The host therefore has to outlive the module's runs, which
    // is why tests declare it before the module.
    module.SetProgressCallback(&RecordCall, &host);
    module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    return host.Calls();
}

// Stops at the first refused value, as a real check should on a cancel. The pause after each value
// gives the worker time to pass something on before the next one arrives.
void ReportInSteps(ScriptedModule& module, std::initializer_list<double> values)
{
    for (double value : values)
    {
        if (!module.SetProgress(value))
            return;
        Sleep(kReportPauseMs);
    }
}
} // namespace

TEST(CheckModuleProgress, SmoothedRunRisesOnTheWorkerAndEndsAt100)
{
    HostLog host;
    DWORD runThread = 0;
    ScriptedModule module([&](ScriptedModule& m) {
        runThread = GetCurrentThreadId();
        ReportInSteps(m, {0.0, 30.0, 60.0, 100.0});
    });
    const std::vector<HostLog::Call> calls = CheckWithHost(module, host);
    // How many values the worker sends depends on timing, so the test asks only for at least two,
    // never falling, with 100 as the last.
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_GE(calls[i].percent, calls[i - 1].percent) << "call " << i;
    EXPECT_EQ(calls.back().percent, 100.0) << "SetProgress(100) returns after the host saw 100";
    for (const HostLog::Call& call : calls)
    {
        EXPECT_NE(call.threadId, runThread) << "smoothed values come from the worker";
        EXPECT_EQ(call.textLength, 0);
    }
    EXPECT_EQ(module.GetState(), ModuleState::kChecked);
    EXPECT_EQ(module.GetProgress(), 100.0);
}

TEST(CheckModuleProgress, ARunThatReportsOnlyItsEndStillShowsTheHost100)
{
    HostLog host;
    ScriptedModule module([](ScriptedModule& m) { m.SetProgress(100.0); });
    const std::vector<HostLog::Call> calls = CheckWithHost(module, host);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].percent, 100.0);
    EXPECT_EQ(module.GetState(), ModuleState::kChecked);
}

TEST(CheckModuleProgress, HostRefusalStopsTheWorkerAndTheRun)
{
    HostLog host;
    host.answer = false;
    bool refused = false;
    ScriptedModule module([&](ScriptedModule& m) {
        m.SetProgress(0.0);
        // The host answers the worker, not this thread, so the refusal shows up here only in a
        // later SetProgress. The loop keeps reporting slightly higher values until then, and the
        // bound ends it if no refusal ever comes.
        for (int i = 0; i < kGiveUpReports && !refused; ++i)
        {
            refused = !m.SetProgress(10.0 + i * 0.1);
            Sleep(kReportPauseMs);
        }
    });
    const std::vector<HostLog::Call> calls = CheckWithHost(module, host);
    EXPECT_TRUE(refused) << "the next SetProgress after the refusal answers false";
    EXPECT_EQ(module.GetState(), ModuleState::kCheckAborted);
    EXPECT_EQ(calls.size(), 1u) << "the worker ends at the refusal";
}

TEST(CheckModuleProgress, WithoutSmoothingEveryReportReachesTheHostAtOnceWithItsText)
{
    HostLog host;
    DWORD runThread = 0;
    ScriptedModule module([&](ScriptedModule& m) {
        runThread = GetCurrentThreadId();
        // Switched off inside the run, before the first report. From then on the callback is
        // called directly from SetProgress, so three reports give exactly three calls, on the
        // run's own thread.
        m.SetProgressSmoothing(false);
        m.SetProgress(30.0, L"scanning");
        m.SetProgress(60.0, L"");
        m.SetProgress(100.0);
    });
    const std::vector<HostLog::Call> calls = CheckWithHost(module, host);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].percent, 30.0);
    EXPECT_EQ(calls[0].text, L"scanning");
    EXPECT_EQ(calls[0].textLength, 8);
    EXPECT_EQ(calls[1].text, L"(null)") << "an empty text is passed as none";
    EXPECT_EQ(calls[1].textLength, 0);
    EXPECT_EQ(calls[2].percent, 100.0);
    EXPECT_EQ(calls[2].threadId, runThread);
}

TEST(CheckModuleProgress, UnknownDurationReportsOnlyTheEnd)
{
    HostLog host;
    ScriptedModule module([&](ScriptedModule& m) {
        // The second argument marks the duration as unknown. The 30 is then held back from the
        // host, and only the closing 100 arrives.
        m.SetExpectedDuration(1234, true);
        m.SetProgress(30.0);
        m.SetProgress(100.0);
    });
    const std::vector<HostLog::Call> calls = CheckWithHost(module, host);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].percent, 100.0);
}

TEST(CheckModuleProgress, ANewRunAfterARefusedOneShowsProgressAgain)
{
    HostLog host;
    host.answer = false;
    int run = 0;
    ScriptedModule module([&](ScriptedModule& m) {
        // The counter lets one lambda play both runs: the first is refused by the host, the second
        // reports normally.
        if (++run == 1)
        {
            // Reports only its start and watches the cancel flag itself.
            m.SetProgress(0.0);
            // No further SetProgress is made here, so the refusal given to the worker has to reach
            // the run through the cancel flag alone.
            for (int i = 0; i < kGiveUpReports && !m.IsCancelRequested(); ++i)
                Sleep(kReportPauseMs);
            return;
        }
        ReportInSteps(m, {0.0, 50.0, 100.0});
    });
    ASSERT_EQ(CheckWithHost(module, host).size(), 1u);
    ASSERT_EQ(module.GetState(), ModuleState::kCheckAborted);

    host.answer = true;
    module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    EXPECT_EQ(module.GetState(), ModuleState::kChecked);
    // The log isn't emptied between runs and still holds the one refused call, so more than one
    // entry means that the second run reached the host.
    EXPECT_GT(host.Calls().size(), 1u);
    EXPECT_EQ(host.Calls().back().percent, 100.0);
}

TEST(CheckModuleRuns, ResultLevelIsClamped)
{
    struct Case
    {
        double given;
        double stored;
    };
    ScriptedModule module;
    // Levels are held between 0 and 100: 250 is stored as 100 and -3 as 0, while 42.5 passes
    // unchanged.
    for (const Case& c : {Case{250.0, 100.0}, Case{100.0, 100.0}, Case{-3.0, 0.0}, Case{42.5, 42.5}})
    {
        module.SetResult({c.given, L"text", L"description", L"details"});
        EXPECT_EQ(module.GetResultLevel(kModuleItself), c.stored) << c.given;
    }
}

TEST(CheckModuleRuns, ResultWithStatisticsCarriesTheRecordAsItsDetails)
{
    ScriptedModule module;
    ReportStatistics bytesOnly;
    bytesOnly.DiskSpaceBytes = 1048576;
    // The record becomes the details text, its fields joined by #. Disk space is the second of
    // eight, so 1048576 bytes with all else at zero gives "0#1048576#0#0#0#0#0#0". The level 150
    // is clamped here as well.
    module.SetResultWithStatistics(150.0, L"1 MB found", L"junk files", bytesOnly);
    EXPECT_EQ(module.GetResultLevel(kModuleItself), 100.0);
    wchar_t details[64] = {};
    // 63 leaves the last element of the zeroed array untouched, so the text is terminated in any
    // case.
    module.GetResultDetails(details, 63, kModuleItself);
    EXPECT_STREQ(details, L"0#1048576#0#0#0#0#0#0");
    wchar_t text[64] = {};
    module.GetResultText(text, 63, kModuleItself);
    EXPECT_STREQ(text, L"1 MB found");

    // Kept across runs and progress resets, replaced by the next record.
    module.ResetProgress();
    // This module has no check work, so the run sets no result of its own that could replace the
    // record.
    module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    EXPECT_EQ(module.GetStatistics().DiskSpaceBytes, 1048576u);
    module.SetResultWithStatistics(5.0, L"", L"", ReportStatistics());
    EXPECT_EQ(module.GetStatistics().DiskSpaceBytes, 0u);
}

TEST(CheckModuleRuns, CockpitIsNullUntilTheTrayHandsOneOver)
{
    ScriptedModule module;
    EXPECT_EQ(module.GetCockpit(), nullptr);
    // Any address will do, as only the pointer itself is compared.
    int cockpit = 0;
    module.SetCockpit(&cockpit);
    EXPECT_EQ(module.GetCockpit(), &cockpit);
}

TEST(CheckModuleRuns, CancelSetsTheAbortedStateOfTheRunningOperation)
{
    struct Case
    {
        int before;
        int after;
    };
    ScriptedModule module;
    // Only a running check becomes kCheckAborted; the other states listed, kInitial and kChecked
    // among them, become kResolveAborted. Progress goes to 100 in each case.
    for (const Case& c : {Case{ModuleState::kChecking, ModuleState::kCheckAborted},
                          Case{ModuleState::kChecked, ModuleState::kResolveAborted},
                          Case{ModuleState::kResolving, ModuleState::kResolveAborted},
                          Case{ModuleState::kInitial, ModuleState::kResolveAborted}})
    {
        module.SetState(c.before);
        module.Cancel(true);
        EXPECT_EQ(module.GetState(), c.after) << c.before;
        EXPECT_EQ(module.GetProgress(), 100.0);
    }
    // The last case left the module in kResolveAborted, so the state is set afresh before the
    // cancel is withdrawn.
    module.SetState(ModuleState::kChecked);
    module.Cancel(false);
    EXPECT_EQ(module.GetState(), ModuleState::kChecked) << "withdrawing a cancel changes no state";
}

TEST(CheckModuleRuns, CancelFromAnotherThreadEndsARunningResolve)
{
    std::atomic<bool> running{false};
    ScriptedModule module({}, [&](ScriptedModule& m) {
        running = true;
        // SetProgress answers false once the other thread has cancelled, which ends the loop and
        // lets the resolve return.
        for (int i = 0; i < kGiveUpReports && m.SetProgress(i * 0.1); ++i)
            Sleep(kReportPauseMs);
    });
    std::thread host([&] { module.ExecuteResolve(kDefaultRunFlags); });
    // Cancel may only come once the work is running; earlier, the module might not be in
    // kResolving yet and the cancel would hit a run that had not begun.
    while (!running)
        Sleep(1);
    EXPECT_EQ(module.GetState(), ModuleState::kResolving);
    module.Cancel(true);
    host.join();
    EXPECT_EQ(module.GetState(), ModuleState::kResolveAborted);
}

TEST(CheckModuleRuns, ASecondRunWaitsUntilTheFirstHasEnded)
{
    // A manual-reset event that starts unset: it holds the first run inside its work until the
    // test sets it, and then stays set.
    const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_NE(release.Get(), nullptr);
    std::atomic<int> active{0};
    std::atomic<int> mostActive{0};
    std::atomic<int> runs{0};
    ScriptedModule module([&](ScriptedModule&) {
        // A run counts itself before comparing, so if the two overlapped the later one would see 2
        // and mostActive would no longer be 1.
        mostActive = std::max(mostActive.load(), ++active);
        // Only the first run waits. The second passes straight through, so it would raise runs to
        // 2 at once if the module let it in early.
        if (++runs == 1)
            WaitForSingleObject(release.Get(), INFINITE);
        --active;
    });
    std::thread first([&] { module.ExecuteCheck(nullptr, 0, kDefaultRunFlags); });
    // The second thread starts only when the first is inside its work, which settles which of the
    // two has to wait.
    while (runs == 0)
        Sleep(1);
    std::thread second([&] { module.ExecuteCheck(nullptr, 0, kDefaultRunFlags); });
    Sleep(700); // more than one wait step of the second caller
    EXPECT_EQ(runs, 1) << "the second run has not started";
    SetEvent(release.Get());
    first.join();
    second.join();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(mostActive, 1);
}

TEST(CheckModuleRuns, AThrowingRunEndsAborted)
{
    ScriptedModule module([](ScriptedModule&) { throw std::runtime_error("broken check"); });
    const TraceLogWatch log;
    // The exception must not leave ExecuteCheck. The module ends the run as aborted and writes the
    // exception's text to the log.
    module.ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    EXPECT_EQ(module.GetState(), ModuleState::kCheckAborted);
    EXPECT_TRUE(log.Contains(L"broken check")) << log.NewText();
}

// Only this machine's tray runs modules: a channel naming another endpoint is
// never asked, and the check (and the resolve, which keeps the check's channel) runs here.
TEST(CheckModuleRuns, ChannelOfAnotherMachineRunsHere)
{
    // Both works raise the same counter, so one check and one resolve carried out in this process
    // make 2.
    int runsHere = 0;
    ScriptedModule module([&](ScriptedModule&) { ++runsHere; }, [&](ScriptedModule&) { ++runsHere; });
    const TraceLogWatch log;
    const std::wstring channel = L"tray.example.com";
    module.ExecuteCheck(channel.c_str(), static_cast<int>(channel.size()), kDefaultRunFlags);
    EXPECT_EQ(module.GetState(), ModuleState::kChecked);
    // No channel is passed here; the resolve goes by the one given to the check before it.
    module.ExecuteResolve(kDefaultRunFlags);
    EXPECT_EQ(module.GetState(), ModuleState::kResolved);
    EXPECT_EQ(runsHere, 2);
    EXPECT_TRUE(log.Contains(L"\"tray.example.com\" is not this machine's tray")) << log.NewText();
}

// Under Wine the restore-point client is a stub that fails: the question to go
// on without a restore point would be asked, and a question not shown means stop.
TEST(CheckModuleRestorePoints, FailedRestorePointAnswersStop)
{
    ScriptedModule module;
    const TraceLogWatch log;
    INT64 sequence = 0;
    // The sequence number is handed on to FinishRestorePoint below even though no restore point
    // was made, so closing has to cope with that.
    EXPECT_EQ(module.CreateRestorePointOrAsk(L"Altivo framework test", &sequence), RestorePointAnswer::kStop);
    EXPECT_TRUE(log.Contains(L"Altivo framework test")) << log.NewText();
    module.FinishRestorePoint(sequence); // a failed close is logged, never raised
}

TEST(CheckModuleRestorePoints, UndoStartsSystemRestoreOnlyForAPositiveValue)
{
    // A path comes back even when no such program exists, so its presence is tested separately.
    // Where it does exist the test is skipped, since the call with 5 below would really open it.
    const std::wstring program = FindSystemRestoreProgram();
    if (GetFileAttributesW(program.c_str()) != INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system has System Restore; the test must not start it";
    wchar_t systemX86[MAX_PATH] = {};
    ASSERT_GT(GetSystemWow64DirectoryW(systemX86, MAX_PATH), 0u);
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(lstrcmpiW(program.c_str(), (std::wstring(systemX86) + L"\\restore\\rstrui.exe").c_str()), 0)
        << "without any candidate the last one is used";

    ScriptedModule module;
    const TraceLogWatch log;
    module.UndoResolve(0);
    module.UndoResolve(-5);
    EXPECT_FALSE(log.OwnLinesContain(L"System Restore")) << "nothing is started for 0 or less";
    // A positive value does try to start the program. The check above has shown that the file is
    // missing, so the attempt fails and leaves its message in the log.
    module.UndoResolve(5);
    EXPECT_TRUE(log.Contains(L"System Restore could not be started")) << log.NewText();
}

namespace
{
// A program that sleeps, copied under a name of the test's choice into a
// folder the test removes again; ended by the test when still running.
class SleepingProgram
{
  public:
    // If copying or starting fails, the id stays 0 and no process handle is held; a constructor
    // can't report this, so tests must check Id() before they go on.
    explicit SleepingProgram(const wchar_t* name)
    {
        wchar_t buffer[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, buffer);
        // The process id keeps test programs that run at the same time out of each other's folder.
        m_folder = std::wstring(buffer) + L"altivo-tray-test-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_folder.c_str(), nullptr);
        m_path = m_folder + L"\\" + name;
        GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        std::wstring probe(buffer);
        // The program to copy is looked for next to the running test program.
        probe = probe.substr(0, probe.find_last_of(L'\\')) + L"\\proc_probe.exe";
        if (!CopyFileW(probe.c_str(), m_path.c_str(), FALSE))
            return;
        // Quoted because the temporary folder's path may contain spaces.
        std::wstring command = L"\"" + m_path + L"\" sleep 60000";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &started))
        {
            // The thread handle isn't needed and is closed at the end of this block; the process
            // handle is kept for waiting, the exit code and the clean-up.
            const UniqueHandle thread(started.hThread);
            m_process.Reset(started.hProcess);
            m_id = started.dwProcessId;
        }
    }
    ~SleepingProgram()
    {
        // The order matters: Windows doesn't delete a program file while it runs, and a folder can
        // only be removed when empty. So the process is ended and waited for first, then the file
        // goes, then the folder.
        if (m_process)
        {
            TerminateProcess(m_process.Get(), 1);
            WaitForSingleObject(m_process.Get(), INFINITE);
        }
        DeleteFileW(m_path.c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    // A copy would end the same process and delete the same files a second time.
    SleepingProgram(const SleepingProgram&) = delete;
    SleepingProgram& operator=(const SleepingProgram&) = delete;

    DWORD Id() const { return m_id; }
    bool HasEnded(DWORD waitMs) const { return WaitForSingleObject(m_process.Get(), waitMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        // Starts as STILL_ACTIVE so that a failed query isn't taken for exit code 0.
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process.Get(), &code);
        return code;
    }

  private:
    std::wstring m_folder;
    std::wstring m_path;
    UniqueHandle m_process;
    DWORD m_id = 0;
};

// How long a program is watched before it counts as left running. A passing check uses up the
// whole time, as the wait ends early only when the process ends.
constexpr DWORD kStillRunningWaitMs = 200;
} // namespace

TEST(CheckModuleTray, TheLastModuleObjectEndsTheTrayThisProcessStarted)
{
    // An object left over from another test would keep the count above zero, and the tray would
    // not be ended below.
    ASSERT_EQ(CCheckModule::LiveModuleCount(), 0);
    // The copy has to carry the tray's program name: a remembered process under another name is
    // left alone, as the next test shows.
    SleepingProgram tray(LiveModules::kTrayProgramName);
    ASSERT_NE(tray.Id(), 0u);
    {
        auto first = std::make_unique<ScriptedModule>();
        auto second = std::make_unique<ScriptedModule>();
        EXPECT_EQ(CCheckModule::LiveModuleCount(), 2);
        LiveModules::RememberStartedTray(tray.Id());
        // Takes the count from 2 to 1, which must not end the tray yet. The second object goes at
        // the end of the block and brings it to 0.
        first.reset();
        EXPECT_FALSE(tray.HasEnded(kStillRunningWaitMs)) << "another module object is alive";
    }
    EXPECT_EQ(CCheckModule::LiveModuleCount(), 0);
    ASSERT_TRUE(tray.HasEnded(TestSupport::kHangGuardMs));
    // The clean-up in SleepingProgram ends a process with code 1, so 0 shows that the tray was
    // ended by the modules.
    EXPECT_EQ(tray.ExitCode(), 0u);
    EXPECT_EQ(LiveModules::StartedTrayProcessId(), 0u);
}

TEST(CheckModuleTray, AProcessThatIsNoLongerTheTrayIsLeftRunning)
{
    ASSERT_EQ(CCheckModule::LiveModuleCount(), 0);
    SleepingProgram other(L"NotTheTray.exe");
    ASSERT_NE(other.Id(), 0u);
    {
        ScriptedModule module;
        // As if the tray had ended and its id now named another program.
        LiveModules::RememberStartedTray(other.Id());
    }
    // The last module object is gone, yet this process must live on because its program name isn't
    // the tray's. The remembered id is cleared all the same.
    EXPECT_FALSE(other.HasEnded(kStillRunningWaitMs));
    EXPECT_EQ(LiveModules::StartedTrayProcessId(), 0u) << "nothing is left to end";
}
