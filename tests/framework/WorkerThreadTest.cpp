/*
 * Drives real threads through start, stop, termination and crash, and checks the exit code, crash
 * mark and trace log they leave. A Fixture ties a Job to a WorkerThread that runs JobProc. The act
 * in the Job picks how the procedure behaves, and the Job's atomics bring back what the thread
 * saw. The worker runs alongside the test, so tests wait for the job's started mark or for the
 * worker to end before they judge the outcome.
 */
#include "platform/WorkerThread.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using TestSupport::TraceLogWatch;
using TestSupport::WaitFor;

namespace
{
// The two codes differ from each other and from 0, so an exit code tells which return of JobProc
// was taken.
constexpr DWORD kPolledExitCode = 7;
constexpr DWORD kCaughtExitCode = 5;
// Set just before the faulting write and compared with GetCrashErrorCode, which shows that the
// thread's last error at the crash is the one kept.
constexpr DWORD kLastErrorAtCrash = 1234;

enum class Act
{
    PollUntilStopped,
    IgnoreStop,
    AccessViolation,
    AccessViolationInsideCatchAll,
    CatchOwnException,
    LetExceptionEscape,
};

struct Job : ThreadParam
{
    // A plain field that the procedure reads, so change it only while no worker is running on this
    // job.
    Act act = Act::PollUntilStopped;
    // Not owned. PollUntilStopped dereferences it, so it must be set before a worker with that act
    // starts.
    WorkerThread* worker = nullptr;
    std::atomic<bool> started{false};
    // Starts at a value that is no real priority, so a wait for THREAD_PRIORITY_NORMAL cannot
    // succeed before the thread has reported.
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    std::atomic<void*> workerSlot{nullptr};
    // Stays -1 when the slot holds no pointer, which keeps that case apart from the 1 the test
    // expects.
    std::atomic<LONG> lifeSlot{-1};
};

// Shares the base class with Job, so it is accepted as a parameter, yet the cast in JobProc yields
// null.
struct NotAJob : ThreadParam
{
};

void WriteToNowhere()
{
    SetLastError(kLastErrorAtCrash);
    // The outer volatile makes the pointer a value that must be read at run time, the inner one
    // keeps the write. Without them the compiler could see the null and drop or replace the store.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

void ThrowFromBelow()
{
    throw std::runtime_error("thrown three frames down");
}

DWORD __cdecl JobProc(ThreadParam* parameter)
{
    auto* job = dynamic_cast<Job*>(parameter);
    if (!job)
        return 0;
    // Both slots are copied before started is set, so a test that has seen started can read them
    // without another wait.
    job->workerSlot = TlsGetValue(GetGlobalTlsIndex(7));
    if (auto* life = static_cast<LONG*>(TlsGetValue(GetGlobalTlsIndex(8))))
        job->lifeSlot = *life;
    job->started = true;

    switch (job->act)
    {
    case Act::PollUntilStopped:
        while (!job->worker->IsStopRequested())
        {
            // Refreshed on each pass, so a priority changed from outside shows up after about a
            // millisecond.
            job->priority = GetThreadPriority(GetCurrentThread());
            Sleep(1);
        }
        return kPolledExitCode;
    case Act::IgnoreStop:
        // Never returns and never looks at the stop mark, so the thread has to be ended from
        // outside.
        for (;;)
            Sleep(1);
    case Act::AccessViolation:
        WriteToNowhere();
        // Reached only if the write did not fault.
        return 0;
    case Act::AccessViolationInsideCatchAll:
        // x86_64 raises C++ exceptions through SEH and i686 does not: a crash
        // must end the worker alike on both, never land in this handler.
        try
        {
            WriteToNowhere();
        }
        catch (...)
        {
            return kCaughtExitCode;
        }
        return 0;
    case Act::CatchOwnException:
        try
        {
            ThrowFromBelow();
        }
        catch (const std::runtime_error&)
        {
            return kCaughtExitCode;
        }
        return 0;
    case Act::LetExceptionEscape:
        // Leaves JobProc itself, so whatever called the procedure has to deal with it.
        throw std::runtime_error("nobody catches this");
    }
    return 0;
}

// A worker with its job, built the way owners build them.
struct Fixture
{
    // Only builds the worker and leaves Start to the test. That way job.worker is filled in before
    // the procedure can read it.
    explicit Fixture(const char* name, Act act = Act::PollUntilStopped,
                     ThreadCrashFilter filter = &CrashHandlerThreadFilter)
    {
        job.act = act;
        worker = std::make_unique<WorkerThread>(&JobProc, &job, filter, name);
        job.worker = worker.get();
    }
    // Waits without asking for a stop, so it suits the acts that return or crash. With
    // PollUntilStopped it would only run into the end of the wait.
    [[nodiscard]] bool EndsByItself() const
    {
        return WaitFor([this] { return !worker->IsRunning(); });
    }

    // Declared before worker so that it is destroyed after it: a procedure still running while the
    // worker is torn down goes on reading this job.
    Job job;
    std::unique_ptr<WorkerThread> worker;
};

// Stands in for the crash handler's filter, so a test can see what it was given.
std::atomic<int> g_filterCalls{0};
std::atomic<DWORD> g_filterCode{0};
// Not atomic: the filter writes it on the crashing thread, and the test reads it only after that
// worker has ended. The extra byte holds the terminator.
char g_filterThreadName[WorkerThread::kMaxNameLength + 1];

LONG __stdcall RecordingFilter(EXCEPTION_POINTERS* exception, const char* threadName)
{
    g_filterCode = exception->ExceptionRecord->ExceptionCode;
    lstrcpynA(g_filterThreadName, threadName, sizeof g_filterThreadName);
    // Raised last, so a count of 1 means the code and the name are already stored.
    ++g_filterCalls;
    // Takes the exception, so the search for a handler ends here and does not go on to the
    // process-wide one.
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace

TEST(WorkerThread, StartsStopsAndStartsAgain)
{
    Fixture f("WorkerThreadTest::StartStop");
    EXPECT_FALSE(f.worker->IsRunning());
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(WaitFor([&] { return f.job.started.load(); }));
    EXPECT_TRUE(f.worker->IsRunning());
    EXPECT_EQ(f.worker->GetExitCode(), static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(f.job.workerSlot.load(), f.worker.get()) << "the crash handler's worker slot";
    EXPECT_EQ(f.job.lifeSlot.load(), 1) << "the crash handler's life slot, read while the procedure runs";

    EXPECT_FALSE(f.worker->Start()) << "already running";
    EXPECT_TRUE(f.worker->IsRunning());

    // The 1 is the exit code for a worker that has to be terminated. This one returns by itself,
    // so GetExitCode gives 7 below.
    EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopStopped);
    EXPECT_FALSE(f.worker->IsRunning());
    // The mark must be down again after a stop, or the next run would leave its polling loop at
    // once.
    EXPECT_FALSE(f.worker->IsStopRequested());
    EXPECT_EQ(f.worker->GetExitCode(), kPolledExitCode);
    EXPECT_FALSE(f.worker->HasCrashed());
    EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopNotRunning);

    // Still true from the first run; without the reset the wait below would succeed before the
    // second run had begun.
    f.job.started = false;
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(WaitFor([&] { return f.job.started.load(); }));
    f.worker->StopAndWait();
    EXPECT_FALSE(f.worker->IsRunning());
    EXPECT_EQ(f.worker->GetExitCode(), kPolledExitCode);
}

TEST(WorkerThread, NeverStartedWorkerRefusesRunningOperations)
{
    Fixture f("WorkerThreadTest::NeverStarted");
    EXPECT_FALSE(f.worker->SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_FALSE(f.worker->Resume());
    EXPECT_FALSE(f.worker->IsStopRequested());
    EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopNotRunning);
}

TEST(WorkerThread, SetsPriorityWhileRunning)
{
    Fixture f("WorkerThreadTest::Priority");
    ASSERT_TRUE(f.worker->Start());
    // Waits for a first report from the polling loop, so the change that follows starts from a
    // known priority.
    ASSERT_TRUE(WaitFor([&] { return f.job.priority == THREAD_PRIORITY_NORMAL; }));
    EXPECT_TRUE(f.worker->SetPriority(THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_TRUE(WaitFor([&] { return f.job.priority == THREAD_PRIORITY_BELOW_NORMAL; }));
    EXPECT_FALSE(f.worker->Resume()) << "a running worker is not suspended";
}

TEST(WorkerThread, DestructionStopsARunningWorker)
{
    auto f = std::make_unique<Fixture>("WorkerThreadTest::Destroyed");
    ASSERT_TRUE(f->worker->Start());
    ASSERT_TRUE(WaitFor([&] { return f->job.started.load(); }));
    f->worker.reset(); // returns only once the procedure has seen the stop mark and ended
}

TEST(WorkerThread, TerminatesAWorkerThatIgnoresTheStopMark)
{
    struct Case
    {
        DWORD exitCode;
        DWORD expected;
    };
    // STILL_ACTIVE (259) as an exit code would make an ended thread look alive, so 0xFFFFFFFF is
    // expected in its place, while 0x55 passes unchanged.
    const Case cases[] = {{0x55, 0x55}, {STILL_ACTIVE, 0xFFFFFFFF}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.exitCode);
        TraceLogWatch log;
        Fixture f("WorkerThreadTest::Stubborn", Act::IgnoreStop);
        ASSERT_TRUE(f.worker->Start());
        ASSERT_TRUE(WaitFor([&] { return f.job.started.load(); }));
        // The result is the same as for a worker that stops by itself; the exit code and the trace
        // line show that this one was terminated after 50 ms.
        EXPECT_EQ(f.worker->Stop(c.exitCode, 50), WorkerThread::kStopStopped);
        EXPECT_FALSE(f.worker->IsRunning());
        EXPECT_EQ(f.worker->GetExitCode(), c.expected);
        EXPECT_TRUE(log.Contains(L"WorkerThreadTest::Stubborn: did not stop within 50 ms, terminated"))
            << log.NewText();
    }
}

TEST(WorkerThread, RefusesToBeBuiltWithoutNameProcedureOrFilter)
{
    struct Case
    {
        ThreadProcedure procedure;
        ThreadCrashFilter filter;
        const char* name;
    };
    // Each row spoils one argument and keeps the others valid, so a refusal can only come from
    // that one.
    const Case cases[] = {
        {&JobProc, &CrashHandlerThreadFilter, nullptr},
        {&JobProc, &CrashHandlerThreadFilter, ""},
        {nullptr, &CrashHandlerThreadFilter, "WorkerThreadTest::NoProcedure"},
        {&JobProc, nullptr, "WorkerThreadTest::NoFilter"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null name)");
        TraceLogWatch log;
        Job job;
        WorkerThread worker(c.procedure, &job, c.filter, c.name);
        EXPECT_FALSE(worker.Start());
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_FALSE(job.started);
        EXPECT_EQ(worker.Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopNotRunning);
        EXPECT_TRUE(log.Contains(L"refused")) << log.NewText();
    }
}

TEST(WorkerThread, KeepsAtMost255CharactersOfTheName)
{
    // 18 + 300 = 318 characters, so the name has to be cut to its first kMaxNameLength.
    const std::string longName = "WorkerThreadTest::" + std::string(300, 'x');
    Job job;
    WorkerThread worker(&JobProc, &job, &CrashHandlerThreadFilter, longName.c_str());
    EXPECT_EQ(std::string(worker.GetName()), longName.substr(0, WorkerThread::kMaxNameLength));
}

TEST(WorkerThread, ProcedureRejectsAParameterOfAnotherClass)
{
    NotAJob other;
    WorkerThread worker(&JobProc, &other, &CrashHandlerThreadFilter, "WorkerThreadTest::OtherParam");
    ASSERT_TRUE(worker.Start());
    // This run never sets a started mark, because JobProc returns 0 before it touches a job; the
    // end of the thread is the only sign to wait for.
    ASSERT_TRUE(WaitFor([&] { return !worker.IsRunning(); }));
    EXPECT_EQ(worker.GetExitCode(), 0u);
}

// A real access violation on the worker: the process lives, the worker ends
// as crashed, the trace log names it, and it can be started again.
TEST(WorkerThread, AccessViolationEndsOnlyTheWorker)
{
    for (const Act act : {Act::AccessViolation, Act::AccessViolationInsideCatchAll})
    {
        SCOPED_TRACE(static_cast<int>(act));
        TraceLogWatch log;
        Fixture f("WorkerThreadTest::Crash", act);
        ASSERT_TRUE(f.worker->Start());
        ASSERT_TRUE(f.EndsByItself());
        EXPECT_EQ(f.worker->GetExitCode(), WorkerThread::kCrashExitCode);
        EXPECT_TRUE(f.worker->HasCrashed());
        EXPECT_EQ(f.worker->GetCrashErrorCode(), kLastErrorAtCrash);
        EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopNotRunning);
        EXPECT_TRUE(log.Contains(L"CRASH in thread WorkerThreadTest::Crash: exception 0xC0000005")) << log.NewText();

        // The crashed run has ended, so the act can be changed. The same worker then runs
        // normally, and its crash mark must be gone afterwards.
        f.job.act = Act::PollUntilStopped;
        f.job.started = false;
        ASSERT_TRUE(f.worker->Start());
        ASSERT_TRUE(WaitFor([&] { return f.job.started.load(); }));
        EXPECT_EQ(f.worker->Stop(1, WorkerThread::kNoTimeLimit), WorkerThread::kStopStopped);
        EXPECT_EQ(f.worker->GetExitCode(), kPolledExitCode);
        EXPECT_FALSE(f.worker->HasCrashed());
    }
}

TEST(WorkerThread, CrashFilterGetsTheExceptionAndTheName)
{
    // The recorder is global and outlives a test, so a repeated run would otherwise go on counting
    // from the last one.
    g_filterCalls = 0;
    Fixture f("WorkerThreadTest::Filtered", Act::AccessViolation, &RecordingFilter);
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(f.EndsByItself());
    EXPECT_EQ(g_filterCalls.load(), 1);
    EXPECT_EQ(g_filterCode.load(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_STREQ(g_filterThreadName, "WorkerThreadTest::Filtered");
    EXPECT_EQ(f.worker->GetExitCode(), WorkerThread::kCrashExitCode);
}

TEST(WorkerThread, SimultaneousCrashesEachEndTheirOwnWorker)
{
    constexpr int kWorkers = 8;
    // Held by pointer because each worker keeps the address of its fixture's job, which must not
    // move when the vector grows.
    std::vector<std::unique_ptr<Fixture>> fixtures;
    for (int i = 0; i < kWorkers; ++i)
        fixtures.push_back(std::make_unique<Fixture>("WorkerThreadTest::CrashTogether", Act::AccessViolation));
    // All are started before the first wait, so that the crashes can overlap.
    for (auto& f : fixtures)
        ASSERT_TRUE(f->worker->Start());
    for (auto& f : fixtures)
    {
        ASSERT_TRUE(f->EndsByItself());
        EXPECT_TRUE(f->worker->HasCrashed());
        EXPECT_EQ(f->worker->GetExitCode(), WorkerThread::kCrashExitCode);
    }
}

TEST(WorkerThread, CppExceptionsReachTheProceduresOwnHandlers)
{
    Fixture f("WorkerThreadTest::Catches", Act::CatchOwnException);
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(f.EndsByItself());
    // An exception handled inside the procedure is ordinary control flow: its own exit code counts
    // and no crash is marked.
    EXPECT_EQ(f.worker->GetExitCode(), kCaughtExitCode);
    EXPECT_FALSE(f.worker->HasCrashed());
}

TEST(WorkerThread, CppExceptionLeavingTheProcedureEndsTheWorkerAsCrashed)
{
    TraceLogWatch log;
    Fixture f("WorkerThreadTest::Escapes", Act::LetExceptionEscape);
    ASSERT_TRUE(f.worker->Start());
    ASSERT_TRUE(f.EndsByItself());
    EXPECT_EQ(f.worker->GetExitCode(), WorkerThread::kCrashExitCode);
    EXPECT_TRUE(f.worker->HasCrashed());
    // Two lines are expected: one with the exception's what() text, and the general crash line
    // with the thread's name.
    EXPECT_TRUE(log.Contains(L"WorkerThreadTest::Escapes: C++ exception left the procedure: nobody catches this"))
        << log.NewText();
    EXPECT_TRUE(log.Contains(L"CRASH in thread WorkerThreadTest::Escapes")) << log.NewText();
}
