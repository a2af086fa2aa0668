// Suspension, run phases, the worker's lock, a body's access to its own worker,
// and the narrow trace line.
#include "framework/module/NarrowLog.h"
#include "platform/WorkerThread.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using TestSupport::TraceLogWatch;
using TestSupport::WaitFor;

namespace
{
constexpr DWORD kStoppedExitCode = 9;
constexpr LONG kOwnPhase = 42;
constexpr DWORD kCallersLastError = 4321;

// What a body saw of the current-thread functions.
struct Probe : ThreadParam
{
    WorkerThread* worker = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> marksItself{false};
    std::atomic<int> beats{0};
    std::atomic<bool> phaseAnswer{true};
    std::atomic<bool> stopBefore{true};
    std::atomic<bool> stopAfterOwnMark{false};
    std::atomic<DWORD> lastErrorKept{0};
};

DWORD __cdecl ProbeProc(ThreadParam* parameter)
{
    auto* probe = dynamic_cast<Probe*>(parameter);
    if (!probe)
        return 0;
    if (probe->marksItself)
    {
        SetLastError(kCallersLastError);
        probe->stopBefore = IsCurrentThreadStopRequested();
        probe->phaseAnswer = SetCurrentThreadRunPhase(kOwnPhase);
        SetCurrentThreadStopRequest(true);
        probe->stopAfterOwnMark = IsCurrentThreadStopRequested();
        probe->lastErrorKept = GetLastError();
    }
    probe->started = true;
    while (!probe->worker->IsStopRequested())
    {
        ++probe->beats;
        Sleep(1);
    }
    return kStoppedExitCode;
}

struct Fixture
{
    explicit Fixture(const char* name)
    {
        worker = std::make_unique<WorkerThread>(&ProbeProc, &probe, &CrashHandlerThreadFilter, name);
        probe.worker = worker.get();
    }
    [[nodiscard]] bool Beating() const
    {
        const int before = probe.beats;
        return WaitFor([&] { return probe.beats > before + 2; });
    }
    Probe probe;
    std::unique_ptr<WorkerThread> worker;
};
} // namespace

TEST(WorkerThreadControl, SuspendsOnceUntilResumed)
{
    Fixture f("WorkerThreadControlTest::Suspend");
    EXPECT_FALSE(f.worker->Suspend()) << "never started";
    EXPECT_FALSE(f.worker->IsSuspended());
    EXPECT_FALSE(f.worker->IsActive());

    ASSERT_TRUE(f.worker->Start());
    EXPECT_FALSE(f.worker->IsSuspended()) << "a started worker is resumed at once";
    EXPECT_TRUE(f.worker->IsActive());
    ASSERT_TRUE(f.Beating());

    ASSERT_TRUE(f.worker->Suspend());
    EXPECT_TRUE(f.worker->IsSuspended());
    EXPECT_FALSE(f.worker->IsActive());
    EXPECT_TRUE(f.worker->IsRunning());
    EXPECT_FALSE(f.worker->Suspend()) << "already suspended";
    Sleep(20); // a suspension may take effect after the call returns
    const int frozen = f.probe.beats;
    Sleep(50);
    EXPECT_EQ(f.probe.beats.load(), frozen) << "the body ran while suspended";

    ASSERT_TRUE(f.worker->Resume());
    EXPECT_TRUE(f.worker->IsActive());
    EXPECT_TRUE(f.Beating());
    EXPECT_TRUE(f.worker->Suspend()) << "suspends again after Resume";

    // Stop resumes a suspended worker so that it can see the stop mark.
    EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopStopped);
    EXPECT_EQ(f.worker->GetExitCode(), kStoppedExitCode);
    EXPECT_FALSE(f.worker->Suspend()) << "stopped";
    EXPECT_FALSE(f.worker->IsSuspended());
}

TEST(WorkerThreadControl, RunPhaseAndIdentityFollowTheThread)
{
    Fixture f("WorkerThreadControlTest::Phase");
    EXPECT_EQ(f.worker->GetRunPhase(), WorkerThread::kRunPhaseCreated);
    EXPECT_EQ(f.worker->GetThreadId(), 0u);

    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(WaitFor([&] { return f.probe.started.load(); }));
    EXPECT_EQ(f.worker->GetRunPhase(), WorkerThread::kRunPhaseRunning);
    EXPECT_NE(f.worker->GetThreadId(), 0u);
    EXPECT_NE(f.worker->GetThreadId(), GetCurrentThreadId());

    EXPECT_FALSE(f.worker->SetRunPhase(7)) << "no stop requested yet";
    EXPECT_EQ(f.worker->GetRunPhase(), 7);

    // RequestStop does not wait: the body ends by itself on the mark.
    f.worker->RequestStop();
    EXPECT_TRUE(f.worker->IsStopRequested());
    EXPECT_TRUE(f.worker->SetRunPhase(8)) << "answers the stop request";
    ASSERT_TRUE(WaitFor([&] { return !f.worker->IsRunning(); }));
    EXPECT_EQ(f.worker->GetRunPhase(), WorkerThread::kRunPhaseEnded);
    EXPECT_EQ(f.worker->GetExitCode(), kStoppedExitCode);
    f.worker->StopAndWait();
    EXPECT_EQ(f.worker->GetThreadId(), 0u);
}

TEST(WorkerThreadControl, StopShortcutsStopARunningWorker)
{
    using StopShortcut = void (WorkerThread::*)(DWORD);
    for (const StopShortcut stop :
         {&WorkerThread::StopWithin333ms, &WorkerThread::StopShort, &WorkerThread::StopWithin5s})
    {
        Fixture f("WorkerThreadControlTest::Shortcut");
        ASSERT_TRUE(f.worker->Start());
        ASSERT_TRUE(f.Beating());
        (f.worker.get()->*stop)(3);
        EXPECT_FALSE(f.worker->IsRunning());
        EXPECT_EQ(f.worker->GetExitCode(), kStoppedExitCode) << "the body saw the mark in time";
    }
}

TEST(WorkerThreadControl, TryLockCountsTheTriesLeft)
{
    Fixture f("WorkerThreadControlTest::Lock");
    ASSERT_EQ(f.worker->TryLock(5), 5) << "a free lock is taken at the first try";

    // Held here: another thread gives up after its tries.
    int otherResult = -1;
    std::thread other([&] { otherResult = f.worker->TryLock(3); });
    other.join();
    EXPECT_EQ(otherResult, 0);

    f.worker->Unlock();
    std::thread again([&] {
        otherResult = f.worker->TryLock(3);
        if (otherResult > 0)
            f.worker->Unlock();
    });
    again.join();
    EXPECT_EQ(otherResult, 3);
    EXPECT_EQ(f.worker->TryLock(0), 0) << "no tries, no lock";
}

TEST(WorkerThreadControl, BodyReachesItsOwnWorkerAndKeepsTheLastError)
{
    Fixture f("WorkerThreadControlTest::Current");
    f.probe.marksItself = true;
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(WaitFor([&] { return f.probe.started.load(); }));
    EXPECT_FALSE(f.probe.stopBefore);
    EXPECT_FALSE(f.probe.phaseAnswer) << "no stop was requested when the phase was set";
    EXPECT_TRUE(f.probe.stopAfterOwnMark);
    EXPECT_EQ(f.probe.lastErrorKept.load(), kCallersLastError);
    // The body marked its own stop: it ends without being asked from outside.
    ASSERT_TRUE(WaitFor([&] { return !f.worker->IsRunning(); }));
    EXPECT_EQ(f.worker->GetExitCode(), kStoppedExitCode);
}

TEST(WorkerThreadControl, CurrentThreadFunctionsRefuseAThreadNoWorkerStarted)
{
    for (const bool onOwnThread : {true, false})
    {
        SCOPED_TRACE(onOwnThread ? "test thread" : "plain thread");
        TraceLogWatch log;
        bool answers[3] = {true, true, true};
        DWORD lastError = 0;
        auto call = [&] {
            SetLastError(kCallersLastError);
            answers[0] = IsCurrentThreadStopRequested();
            answers[1] = SetCurrentThreadStopRequest(true);
            answers[2] = SetCurrentThreadRunPhase(kOwnPhase);
            lastError = GetLastError();
        };
        if (onOwnThread)
            call();
        else
            std::thread(call).join();
        EXPECT_FALSE(answers[0]);
        EXPECT_FALSE(answers[1]);
        EXPECT_FALSE(answers[2]);
        EXPECT_EQ(lastError, kCallersLastError);
        EXPECT_TRUE(log.Contains(L"SetCurrentThreadStopRequest refused, no worker started this thread"))
            << log.NewText();
        EXPECT_TRUE(log.Contains(L"SetCurrentThreadRunPhase refused")) << log.NewText();
    }
}

TEST(NarrowLog, CutsAt1023CharactersAndTakesTheTextAsItStands)
{
    TraceLogWatch log;
    const std::string marker = "NarrowLogTest<";
    const std::string longText = marker + std::string(2000 - marker.size(), 'n');
    LogNarrow(TraceLevel::kInfo, "%s", longText.c_str());
    const std::wstring kept(longText.begin(), longText.begin() + 1023);
    EXPECT_TRUE(log.Contains(kept + L"\r\n")) << "the first 1023 characters end the line";

    LogNarrow(TraceLevel::kInfo, "NarrowLogTest %s done %d", "100%d", 7);
    EXPECT_TRUE(log.Contains(L"NarrowLogTest 100%d done 7")) << log.NewText();
}
