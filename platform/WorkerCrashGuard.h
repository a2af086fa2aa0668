#pragma once
// Ends a worker thread, instead of the whole process, when its procedure
// crashes, after the crash handler's thread filter has seen the crash with the
// thread's name.
//
// mingw has no __try/__except, and the two targets throw C++ exceptions
// differently (i686 unwinds by DWARF tables outside SEH; x86_64 raises them as
// SEH exceptions with code 0x20474343). So the frame is built from one vectored
// exception handler per binary, which acts only when all of these hold:
//   - the exception is a system error status (severity error, customer bit
//     clear): access violations, illegal instructions, divisions by zero;
//     never a C++ exception of either compiler, a debug print or a warning,
//     so those reach the procedure's own handlers as before;
//   - the faulting thread is running a guarded procedure of this binary (a
//     TLS slot private to the binary says so; other binaries keep their own).
// Then it asks the crash filter. On EXCEPTION_EXECUTE_HANDLER it points the
// thread's context at a landing function on a clean part of the same stack
// (above the dead frames of the procedure) and continues there; the landing
// restores the i686 SEH chain and hands the thread to the owner's crash exit,
// which ends it. Destructors of the abandoned frames do not run, just as an
// SEH frame without asynchronous C++ unwinding would not run them. A C++
// exception that leaves the procedure is caught at its edge and put to the
// same filter.
//
// A vectored handler sees an exception before any frame handler does: a
// procedure that probes memory relying on an inner SEH handler to absorb the
// access violation (IsBadReadPtr and the like) is ended as crashed.
#include "platform/ThreadParam.h"

#include <windows.h>

#include <cstdint>

// The crash handler's thread filter: decides for an exception that left a worker's procedure.
using ThreadCrashFilter = LONG(__stdcall*)(EXCEPTION_POINTERS* exception, const char* threadName);

class WorkerCrashGuard
{
  public:
    // The exit code of a worker whose procedure crashed.
    static constexpr DWORD kCrashExitCode = 0xA11BAD;

    // Called on the crashed thread with the thread's last error at the time of the crash;
    // must end the thread (ExitThread), as there is no frame to return to.
    using CrashExit = void (*)(void* owner, DWORD lastError);

    WorkerCrashGuard(ThreadCrashFilter filter, const char* threadName, CrashExit crashExit, void* owner);
    WorkerCrashGuard(const WorkerCrashGuard&) = delete;
    WorkerCrashGuard& operator=(const WorkerCrashGuard&) = delete;

    // Runs the procedure on the calling thread and returns its result. After a crash, or a C++
    // exception leaving the procedure, that the filter handles, calls the crash exit and never
    // returns; when the filter declines, the exception goes on as if there were no guard. The
    // guard must live in a frame above this call.
    [[nodiscard]] DWORD Run(ThreadProcedure procedure, ThreadParam* parameter);

  private:
    static LONG CALLBACK OnException(EXCEPTION_POINTERS* exception);
    [[noreturn]] static void Landing();
    [[noreturn]] void Exit(DWORD lastError);
    void DecideEscapedException(DWORD lastError);

    ThreadCrashFilter m_filter;
    const char* m_threadName;
    CrashExit m_crashExit;
    void* m_owner;
    volatile LONG m_armed = 0;
    uintptr_t m_stackMark = 0;
    void* m_sehChain = nullptr;
    DWORD m_lastError = 0;
};
