#pragma once
// A named worker thread whose procedure runs under the crash handler's thread
// filter, so a crash on it is reported with its name and ends only the worker.
//
// Life of a worker:
//   auto* worker = new WorkerThread(Proc, this, CrashHandlerThreadFilter, "CClass::ProcName");
//   worker->Start();                 // runs Proc(this) on a new thread
//   ... Proc polls worker->IsStopRequested() (or a flag of its owner) ...
//   worker->StopAndWait();           // sets the stop mark and waits for the end
//   worker->Start();                 // a stopped worker may be started again
//   delete worker;                   // stops it first, without a time limit
// An owner must not hold a lock the procedure takes while it waits in Stop.
//
// Misuse is refused with a trace line, never raised: a worker built without a
// name, procedure or filter never starts, and a damaged object (a state field
// holding neither of its two values) refuses every operation.
//
// A running body reaches its own worker without a pointer to it:
//   while (!IsCurrentThreadStopRequested()) { SetCurrentThreadRunPhase(50); ... }
// On a thread no worker started these refuse with a trace line and answer false.
#include "platform/ThreadParam.h"
#include "platform/WorkerCrashGuard.h"

#include "platform/CriticalSection.h"
#include "platform/Handles.h"
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <memory>

class WorkerThread
{
  public:
    static constexpr DWORD kCrashExitCode = WorkerCrashGuard::kCrashExitCode;
    static constexpr DWORD kNoTimeLimit = INFINITE;
    static constexpr DWORD kShortStopMilliseconds = 333;
    static constexpr DWORD kLongStopMilliseconds = 5000;
    // The run phase before the start, while the procedure runs, and after it returned.
    static constexpr LONG kRunPhaseCreated = 0;
    static constexpr LONG kRunPhaseRunning = 1;
    static constexpr LONG kRunPhaseEnded = 100;
    // Tries of the lock (10 ms apart) that the changing operations make.
    static constexpr int kLockTries = 2000;
    static constexpr size_t kMaxNameLength = 255;

    // Stop results.
    static constexpr int kStopLockNotTaken = 0;
    static constexpr int kStopNotRunning = 1;
    static constexpr int kStopStopped = 2;

    WorkerThread(ThreadProcedure procedure, ThreadParam* parameter, ThreadCrashFilter crashFilter, const char* name);
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when already running, refused, or the lock was not taken.
    [[nodiscard]] bool Start();
    // Asks the procedure to stop and waits up to the limit; a thread still running then is
    // terminated with exitCode (-1 in place of STILL_ACTIVE). Returns a Stop result.
    int Stop(DWORD exitCode, DWORD milliseconds);
    void StopAndWait() { Stop(1, kNoTimeLimit); }
    void StopWithin333ms(DWORD exitCode) { Stop(exitCode, kShortStopMilliseconds); }
    void StopShort(DWORD exitCode) { StopWithin333ms(exitCode); }
    void StopWithin5s(DWORD exitCode) { Stop(exitCode, kLongStopMilliseconds); }
    // Sets the stop mark without waiting; the procedure sees it through IsStopRequested.
    void RequestStop();

    [[nodiscard]] bool IsStopRequested() const;
    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] bool Resume();
    // Only while running and not suspended; a second Suspend fails until Resume.
    [[nodiscard]] bool Suspend();
    [[nodiscard]] bool IsSuspended() const;
    // Running and not suspended.
    [[nodiscard]] bool IsActive() const;
    // Only while running.
    [[nodiscard]] bool SetPriority(int priority);

    // The last run's end: the procedure's result, kCrashExitCode after a crash, the terminating
    // code after a forced stop; STILL_ACTIVE while running.
    [[nodiscard]] DWORD GetExitCode() const { return m_exitCode; }
    [[nodiscard]] bool HasCrashed() const { return m_crashed != 0; }
    // The thread's last error at the crash, else 0.
    [[nodiscard]] DWORD GetCrashErrorCode() const { return m_errorCode; }
    [[nodiscard]] const char* GetName() const { return m_name; }
    // 0 while no thread exists.
    [[nodiscard]] DWORD GetThreadId() const { return m_threadId; }
    [[nodiscard]] LONG GetRunPhase() const { return m_life; }
    // The procedure may mark its own phases between kRunPhaseRunning and kRunPhaseEnded.
    // Answers whether a stop was requested.
    bool SetRunPhase(LONG phase);

    // Takes the worker's lock, trying up to tries times 10 ms apart: the tries left
    // when it was taken (at least 1), 0 when it was not. Each success needs one Unlock.
    [[nodiscard]] int TryLock(int tries);
    void Unlock();

    // The worker whose procedure runs on the calling thread; null on any other thread.
    [[nodiscard]] static WorkerThread* Current();

  private:
    friend bool IsCurrentThreadStopRequested();
    friend bool SetCurrentThreadStopRequest(bool stop);
    friend bool SetCurrentThreadRunPhase(LONG phase);

    static DWORD WINAPI ThreadBody(void* self);
    static void CrashExit(void* self, DWORD lastError);
    [[noreturn]] void EndBody(DWORD exitCode, bool crashed, DWORD lastError);
    [[nodiscard]] bool IsIntact(const std::atomic<LONG>& field, LONG a, LONG b, const char* operation) const;
    [[nodiscard]] bool IsRunStateIntact(const char* operation) const;

    std::atomic<LONG> m_stopMark;
    std::atomic<LONG> m_life;
    std::atomic<DWORD> m_errorCode{0};
    std::atomic<LONG> m_crashed{0};
    std::atomic<LONG> m_runState;
    UniqueHandle m_thread;
    DWORD m_threadId = 0;
    std::atomic<DWORD> m_exitCode{0};
    std::atomic<LONG> m_suspension;
    ThreadCrashFilter m_crashFilter;
    ThreadProcedure m_procedure;
    ThreadParam* m_parameter;
    CCriticalSection m_lock;
    char m_name[kMaxNameLength + 1] = {};
    bool m_refused = false;
};

// For the procedure of a running worker, on its own thread. Each keeps the caller's last error.
// The current worker's stop mark.
[[nodiscard]] bool IsCurrentThreadStopRequested();
// Sets (true) or clears the current worker's stop mark; true when done.
bool SetCurrentThreadStopRequest(bool stop);
// Stores the current worker's run phase, then answers IsCurrentThreadStopRequested.
bool SetCurrentThreadRunPhase(LONG phase);
