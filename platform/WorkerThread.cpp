/*
 * Runs a procedure on a worker thread of its own and lets an owner start, suspend, resume and stop
 * it. Start creates the thread, ThreadBody puts the object and its life field into the crash
 * handler's TLS slots and runs the procedure under a WorkerCrashGuard, and a normal return and a
 * handled crash both finish in EndBody. Stopping is cooperative first: a mark is set for the
 * procedure to poll, and a thread still alive after the wait is terminated. Owner calls that act
 * on the thread take the lock, while state queries and stop marks use atomics without it, so the
 * worker can poll while Stop waits. The free functions at the end find the worker through the TLS
 * slot of the calling thread.
 */
#include "platform/WorkerThread.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <cstring>

static_assert(sizeof(std::atomic<LONG>) == sizeof(LONG), "the crash handler reads the life field as a LONG");

namespace
{
// The stop, run and suspension marks hold 35 or 28, never zero, so IsIntact takes a zeroed or
// overwritten field for damage. The fields share the two numbers: a mark of the wrong field would
// pass the check, with kSuspended reading as kRunning.
constexpr LONG kMarkNone = 35;
constexpr LONG kMarkStopRequested = 28;
constexpr LONG kLifeCreated = WorkerThread::kRunPhaseCreated;
constexpr LONG kLifeRunning = WorkerThread::kRunPhaseRunning;
constexpr LONG kLifeEnded = WorkerThread::kRunPhaseEnded;
constexpr LONG kStopped = 35;
constexpr LONG kRunning = 28;
constexpr LONG kSuspended = 28;
constexpr LONG kNotSuspended = 35;

// The crash handler's process-wide slots for the running worker and its life field.
constexpr int kWorkerSlotId = 7;
constexpr int kLifeSlotId = 8;

// The lock is tried this often, with a pause after each failure (about 20 s in all).
constexpr int kLockTries = WorkerThread::kLockTries;
constexpr DWORD kLockRetryMilliseconds = 10;
// A thread that has marked itself stopped is in its last instructions; this is
// how long it gets to leave them (33 checks of 10 ms).
constexpr DWORD kEndingMilliseconds = 330;
constexpr DWORD kTerminateMilliseconds = 1000;
// ResumeThread and SuspendThread answer the previous suspend count, so 0 is a success and this
// value alone is the failure.
constexpr DWORD kResumeFailed = static_cast<DWORD>(-1);
// A thread cannot be terminated with STILL_ACTIVE: it would look alive for ever.
constexpr DWORD kForcedInPlaceOfStillActive = static_cast<DWORD>(-1);

// Either index may be TLS_OUT_OF_INDEXES, so users test it before they touch the slot.
struct CrashHandlerSlots
{
    DWORD worker;
    DWORD life;
};

const CrashHandlerSlots& Slots()
{
    static const CrashHandlerSlots slots{GetGlobalTlsIndex(kWorkerSlotId), GetGlobalTlsIndex(kLifeSlotId)};
    return slots;
}

// Stop may wait a long time while holding the lock; other callers try for a
// bounded time and then give up instead of blocking.
class PatientLock
{
  public:
    // The constructor can finish without the lock, so the caller must ask Held() before it touches
    // what the lock protects.
    PatientLock(CCriticalSection& lock, const char* name, const char* operation) : m_lock(lock)
    {
        for (int attempt = 0; attempt < kLockTries; ++attempt)
        {
            if (m_lock.TryLock())
            {
                m_held = true;
                return;
            }
            Sleep(kLockRetryMilliseconds);
        }
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %hs: %hs gave up, the lock stayed taken", name,
                           operation);
    }
    ~PatientLock()
    {
        if (m_held)
            m_lock.Unlock();
    }
    PatientLock(const PatientLock&) = delete;
    PatientLock& operator=(const PatientLock&) = delete;

    [[nodiscard]] bool Held() const { return m_held; }

  private:
    CCriticalSection& m_lock;
    bool m_held = false;
};

// A failed query counts as ended. A thread that exited with the code STILL_ACTIVE (259) cannot be
// told from a living one here.
bool StillActive(HANDLE thread)
{
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code == STILL_ACTIVE;
}

} // namespace

// A refused object is still a valid one: Start answers false and Stop finds no thread. The name is
// copied, cut at kMaxNameLength characters, so the caller's string need not outlive the call.
WorkerThread::WorkerThread(ThreadProcedure procedure, ThreadParam* parameter, ThreadCrashFilter crashFilter,
                           const char* name)
    : m_stopMark(kMarkNone), m_life(kLifeCreated), m_runState(kStopped), m_suspension(kSuspended),
      m_crashFilter(crashFilter), m_procedure(procedure), m_parameter(parameter)
{
    // Looks the slots up on the constructing thread, so they are known before a worker runs.
    Slots();
    if (name)
    {
        const size_t length = strnlen(name, kMaxNameLength);
        memcpy(m_name, name, length);
        m_name[length] = '\0';
    }
    if (!name || !*name || !procedure || !crashFilter)
    {
        m_refused = true;
        CrashHandlerTraceW(TraceLevel::kError,
                           L"ERROR WorkerThread %hs: refused, it needs a name, a procedure and a crash filter",
                           *m_name ? m_name : "(no name)");
    }
}

WorkerThread::~WorkerThread()
{
    // The thread works on this object's fields, so it has to end before they do. The 1 becomes the
    // exit code only if the thread must be terminated.
    Stop(1, kNoTimeLimit);
}

// The field is read once, so the value judged is also the value traced.
bool WorkerThread::IsIntact(const std::atomic<LONG>& field, LONG a, LONG b, const char* operation) const
{
    const LONG value = field;
    if (value == a || value == b)
        return true;
    // The name may be as damaged as the field: the address identifies the object.
    CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %p: damaged object (state %ld), %hs refused",
                       static_cast<const void*>(this), value, operation);
    return false;
}

bool WorkerThread::IsRunStateIntact(const char* operation) const
{
    return IsIntact(m_runState, kStopped, kRunning, operation);
}

// A worker that ended by itself can be started again: EndBody leaves the old handle in place, and
// it is waited for and closed here. A running worker answers false and is left as it is.
bool WorkerThread::Start()
{
    if (m_refused)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %hs: not started, it was refused at construction",
                           *m_name ? m_name : "(no name)");
        return false;
    }
    if (!IsRunStateIntact("Start"))
        return false;

    bool started = false;
    {
        PatientLock lock(m_lock, m_name, "Start");
        if (!lock.Held())
            return false;
        if (m_runState == kRunning)
            return false;
        if (m_thread)
        {
            // Reported, not raised: nothing outside would catch it here.
            if (WaitForSingleObject(m_thread.Get(), kEndingMilliseconds) == WAIT_TIMEOUT)
                CrashHandlerTraceW(TraceLevel::kError,
                                   L"ERROR WorkerThread %hs: the previous thread has not ended, starting anyway",
                                   m_name);
            m_thread.Reset();
        }

        m_stopMark = kMarkNone;
        m_suspension = kSuspended;
        m_exitCode = 0;
        m_life = kLifeCreated;
        m_crashed = 0;
        m_errorCode = 0;
        DWORD id = 0;
        // Created suspended so that the handle, the id and kRunning are stored before the thread
        // runs. Otherwise a procedure that finished at once could have the kStopped of its EndBody
        // overwritten with kRunning.
        HANDLE thread = CreateThread(nullptr, 0, &WorkerThread::ThreadBody, this, CREATE_SUSPENDED, &id);
        if (!thread)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %hs: CreateThread failed (%lu)", m_name,
                               GetLastError());
            return false;
        }
        m_thread.Reset(thread);
        m_threadId = id;
        // Stands until EndBody or a forced stop writes the real exit code.
        m_exitCode = STILL_ACTIVE;
        m_runState = kRunning;
        // If resuming fails, Start answers false but the worker stays marked running and
        // suspended, so a later Resume or Stop can still set the thread going.
        if (ResumeThread(thread) != kResumeFailed)
        {
            m_suspension = kNotSuspended;
            started = true;
        }
    }
    // Lets the new thread reach its procedure before the caller goes on.
    SwitchToThread();
    return started;
}

// Keeps the lock during the whole wait, so Start, Suspend, Resume and SetPriority cannot change
// the thread meanwhile. kStopStopped covers a forced end too; kStopLockNotTaken also answers for a
// damaged run state.
int WorkerThread::Stop(DWORD exitCode, DWORD milliseconds)
{
    if (!IsRunStateIntact("Stop"))
        return kStopLockNotTaken;
    PatientLock lock(m_lock, m_name, "Stop");
    if (!lock.Held())
        return kStopLockNotTaken;

    int result = kStopNotRunning;
    if (m_runState == kRunning && m_thread)
    {
        HANDLE thread = m_thread.Get();
        if (StillActive(thread))
        {
            // Set before the thread is resumed, so a suspended procedure finds the request at its
            // first poll after waking. Left suspended, it could not poll and would sit out the
            // wait until terminated.
            m_stopMark = kMarkStopRequested;
            if (m_suspension == kSuspended)
            {
                if (ResumeThread(thread) != kResumeFailed)
                    m_suspension = kNotSuspended;
            }
            else
            {
                SwitchToThread();
            }
            WaitForSingleObject(thread, milliseconds);
            if (StillActive(thread))
            {
                // An exitCode of 259 becomes 0xFFFFFFFF; with 259 itself StillActive would go on
                // answering true.
                const DWORD forced = exitCode == STILL_ACTIVE ? kForcedInPlaceOfStillActive : exitCode;
                // A terminated thread never reaches EndBody and runs no destructors, so Stop
                // records the exit code and the stopped state in its place.
                TerminateThread(thread, forced);
                // Termination completes asynchronously; the owner may free what the thread used.
                WaitForSingleObject(thread, kTerminateMilliseconds);
                m_exitCode = forced;
                // Reported, not raised: raising here would end the process.
                CrashHandlerTraceW(TraceLevel::kError,
                                   L"ERROR WorkerThread %hs: did not stop within %lu ms, terminated with 0x%08lX",
                                   m_name, milliseconds, forced);
            }
        }
        result = kStopStopped;
    }
    else if (m_thread)
    {
        // Marked stopped, but perhaps still in its last instructions: the
        // owner may free the binary they live in once Stop returns.
        WaitForSingleObject(m_thread.Get(), kEndingMilliseconds);
    }

    // Reached with or without a running thread. A second Stop finds no handle and answers
    // kStopNotRunning; m_exitCode is kept.
    m_thread.Reset();
    m_threadId = 0;
    m_runState = kStopped;
    m_stopMark = kMarkNone;
    return result;
}

// Takes no lock: Stop holds it while it waits for the polling procedure to see the mark.
bool WorkerThread::IsStopRequested() const
{
    // A damaged object answers "stop": the polling procedure then ends.
    if (!IsIntact(m_stopMark, kMarkNone, kMarkStopRequested, "IsStopRequested"))
        return true;
    return m_stopMark == kMarkStopRequested;
}

// Stays true while the worker is suspended; a damaged object counts as not running.
bool WorkerThread::IsRunning() const
{
    return IsRunStateIntact("IsRunning") && m_runState == kRunning;
}

bool WorkerThread::Resume()
{
    if (!IsRunStateIntact("Resume"))
        return false;
    PatientLock lock(m_lock, m_name, "Resume");
    if (!lock.Held())
        return false;
    // The marks are tested first, so ResumeThread is reached only for a running worker marked
    // suspended.
    if (m_runState != kRunning || m_suspension != kSuspended || ResumeThread(m_thread.Get()) == kResumeFailed)
        return false;
    m_suspension = kNotSuspended;
    return true;
}

// The thread halts wherever it happens to be, so a lock it holds stays taken until it is resumed.
bool WorkerThread::Suspend()
{
    if (!IsRunStateIntact("Suspend") || !IsIntact(m_suspension, kSuspended, kNotSuspended, "Suspend"))
        return false;
    PatientLock lock(m_lock, m_name, "Suspend");
    if (!lock.Held())
        return false;
    // Refusing a second suspension keeps the system's suspend count at one, so a single
    // ResumeThread is enough in Resume and Stop.
    if (m_runState != kRunning || m_suspension != kNotSuspended || !m_thread ||
        SuspendThread(m_thread.Get()) == kResumeFailed)
        return false;
    m_suspension = kSuspended;
    return true;
}

bool WorkerThread::IsSuspended() const
{
    // A stopped worker keeps the suspension mark of its creation; it is not suspended.
    return IsRunStateIntact("IsSuspended") && m_runState == kRunning &&
           IsIntact(m_suspension, kSuspended, kNotSuspended, "IsSuspended") && m_suspension == kSuspended;
}

// Not the opposite of IsSuspended: for a stopped or damaged worker both answer false.
bool WorkerThread::IsActive() const
{
    return IsRunStateIntact("IsActive") && m_runState == kRunning &&
           IsIntact(m_suspension, kSuspended, kNotSuspended, "IsActive") && m_suspension == kNotSuspended;
}

// Only sets the mark: it neither waits nor wakes a suspended thread. Start and Stop clear it.
void WorkerThread::RequestStop()
{
    if (IsIntact(m_stopMark, kMarkNone, kMarkStopRequested, "RequestStop"))
        m_stopMark = kMarkStopRequested;
}

// Lets the procedure report progress and poll for a stop in one call. The phase is stored
// unchecked.
bool WorkerThread::SetRunPhase(LONG phase)
{
    m_life = phase;
    return IsStopRequested();
}

// Answers the tries left, counting the successful one: with tries 3, success at once gives 3 and
// at the third try 1. Zero means not taken, also when tries is zero or negative. There is no pause
// after the last failure. A nonzero answer must be paired with Unlock.
int WorkerThread::TryLock(int tries)
{
    for (int attempt = 0; attempt < tries; ++attempt)
    {
        if (m_lock.TryLock())
            return tries - attempt;
        if (attempt + 1 < tries)
            Sleep(kLockRetryMilliseconds);
    }
    return 0;
}

void WorkerThread::Unlock()
{
    m_lock.Unlock();
}

bool WorkerThread::SetPriority(int priority)
{
    if (!IsRunStateIntact("SetPriority"))
        return false;
    PatientLock lock(m_lock, m_name, "SetPriority");
    if (!lock.Held())
        return false;
    // Under the lock, so Stop cannot close the handle between the test and the call.
    return m_runState == kRunning && SetThreadPriority(m_thread.Get(), priority) != FALSE;
}

WorkerThread* WorkerThread::Current()
{
    const DWORD slot = Slots().worker;
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<WorkerThread*>(TlsGetValue(slot));
}

// Control does not come back out of EndBody, which ends the thread with ExitThread. Destructors of
// locals in this frame therefore do not run, so nothing that needs cleaning up belongs here.
DWORD WINAPI WorkerThread::ThreadBody(void* context)
{
    auto* self = static_cast<WorkerThread*>(context);
    SetTerminateExceptionHandler();
    const CrashHandlerSlots& slots = Slots();
    if (slots.worker != TLS_OUT_OF_INDEXES)
        TlsSetValue(slots.worker, self);
    // Set before the field is published, so the slot never leads to a life field that still says
    // created.
    self->m_life = kLifeRunning;
    if (slots.life != TLS_OUT_OF_INDEXES)
        TlsSetValue(slots.life, &self->m_life);

    // Must stand in this frame, above Run: after a crash the landing reuses the stack below and
    // still reads the guard.
    WorkerCrashGuard guard(self->m_crashFilter, self->m_name, &WorkerThread::CrashExit, self);
    const DWORD result = guard.Run(self->m_procedure, self->m_parameter);
    self->EndBody(result, false, 0);
}

// Runs on the crashed thread, after the filter has taken the crash, and ends it through the same
// path as a normal return.
void WorkerThread::CrashExit(void* self, DWORD lastError)
{
    static_cast<WorkerThread*>(self)->EndBody(kCrashExitCode, true, lastError);
}

// The outcome is stored before the stopped mark, so an owner that sees the worker stopped reads
// final values. No lock is taken: Stop may be holding it while it waits for this very thread.
void WorkerThread::EndBody(DWORD exitCode, bool crashed, DWORD lastError)
{
    m_life = kLifeEnded;
    m_crashed = crashed ? 1 : 0;
    m_errorCode = lastError;
    m_exitCode = exitCode;
    SwitchToThread();
    // From here on the owner may delete the object: nothing of it is touched after this.
    m_runState = kStopped;
    // Uses the parameter, not m_exitCode, since the object may be gone by now.
    ExitThread(exitCode);
}

namespace
{
// The worker that started the calling thread, through the crash handler's slot;
// null (with a trace line naming the caller) on any other thread or for a damaged
// worker. TlsGetValue clears the last error on success: the caller's is kept.
WorkerThread* CurrentWorkerFor(const char* operation)
{
    WorkerThread* worker = WorkerThread::Current();
    if (worker == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread: %hs refused, no worker started this thread (%lu)",
                           operation, GetCurrentThreadId());
    }
    return worker;
}

// Declare it first in a function: it then saves the error before other calls can change it and
// restores it after the return value is computed.
class LastErrorKeeper
{
  public:
    LastErrorKeeper() : m_error(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(m_error); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

  private:
    DWORD m_error;
};
} // namespace

// Unlike the member IsStopRequested, this answers false for a damaged worker, as it does on a
// thread without one.
bool IsCurrentThreadStopRequested()
{
    const LastErrorKeeper keeper;
    const WorkerThread* worker = CurrentWorkerFor("IsCurrentThreadStopRequested");
    if (worker == nullptr ||
        !worker->IsIntact(worker->m_stopMark, kMarkNone, kMarkStopRequested, "IsCurrentThreadStopRequested"))
        return false;
    return worker->m_stopMark == kMarkStopRequested;
}

// The answer says whether the mark was written, not what it is. Passing false withdraws a request,
// even one made by a Stop that is still waiting.
bool SetCurrentThreadStopRequest(bool stop)
{
    const LastErrorKeeper keeper;
    WorkerThread* worker = CurrentWorkerFor("SetCurrentThreadStopRequest");
    if (worker == nullptr ||
        !worker->IsIntact(worker->m_stopMark, kMarkNone, kMarkStopRequested, "SetCurrentThreadStopRequest"))
        return false;
    worker->m_stopMark = stop ? kMarkStopRequested : kMarkNone;
    return true;
}

// False means either refused or no stop requested; only the trace line tells them apart.
bool SetCurrentThreadRunPhase(LONG phase)
{
    const LastErrorKeeper keeper;
    const DWORD slot = Slots().life;
    auto* life = slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<std::atomic<LONG>*>(TlsGetValue(slot));
    // Both slots must be filled: the life field takes the phase, and the worker is needed for the
    // answer.
    if (life == nullptr || WorkerThread::Current() == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError,
                           L"ERROR WorkerThread: SetCurrentThreadRunPhase refused, no worker started this thread (%lu)",
                           GetCurrentThreadId());
        return false;
    }
    *life = phase;
    return IsCurrentThreadStopRequested();
}
