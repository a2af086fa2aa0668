#include "platform/WorkerCrashGuard.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>

namespace
{
// Severity bits and the customer bit of an exception code: system-defined
// error statuses have the severity "error" and the customer bit clear.
constexpr DWORD kStatusClassMask = 0xE0000000;
constexpr DWORD kSystemErrorStatus = 0xC0000000;
// What the platform's own compiler raises for a C++ exception; the crash
// handler reports an exception that left a procedure under this code.
constexpr DWORD kEscapedCxxException = 0xE06D7363;
// Room left below the guarded frame's anchor, so the landing's frame (and on
// x86_64 the home slots above its return address) stays below it.
constexpr uintptr_t kLandingReserve = 64;
constexpr uintptr_t kStackAlignment = 16;
constexpr DWORD kDirectionFlag = 0x400;

#if defined(__i386__)
// The head of the thread's SEH chain (fs:0, the TEB's ExceptionList). Read
// directly: GCC takes NtCurrentTeb()'s read of fs:0x18 for an access at null.
void* SehChainHead()
{
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetSehChainHead(void* head)
{
    __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}
#endif

// Written before the handler is added and cleared after it is removed.
DWORD g_guardSlot = TLS_OUT_OF_INDEXES;

// One vectored handler and one TLS slot per binary, for as long as the binary
// is loaded: a module DLL that is freed takes its handler with it.
class Registration
{
  public:
    explicit Registration(PVECTORED_EXCEPTION_HANDLER handler)
    {
        const DWORD slot = TlsAlloc();
        if (slot == TLS_OUT_OF_INDEXES)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread: no TLS slot (%lu); workers run unguarded",
                               GetLastError());
            return;
        }
        g_guardSlot = slot;
        m_handler = AddVectoredExceptionHandler(0, handler);
        if (!m_handler)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread: no exception handler; workers run unguarded");
            g_guardSlot = TLS_OUT_OF_INDEXES;
            TlsFree(slot);
        }
    }

    ~Registration()
    {
        if (!m_handler)
            return;
        RemoveVectoredExceptionHandler(m_handler);
        TlsFree(g_guardSlot);
        g_guardSlot = TLS_OUT_OF_INDEXES;
    }

    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    [[nodiscard]] bool Active() const { return m_handler != nullptr; }

  private:
    void* m_handler = nullptr;
};

void TraceEscapedException(const char* threadName)
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %hs: C++ exception left the procedure: %hs",
                           threadName, e.what());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR WorkerThread %hs: C++ exception left the procedure", threadName);
    }
}
} // namespace

WorkerCrashGuard::WorkerCrashGuard(ThreadCrashFilter filter, const char* threadName, CrashExit crashExit, void* owner)
    : m_filter(filter), m_threadName(threadName), m_crashExit(crashExit), m_owner(owner)
{
}

// Not inlined: the anchor must lie in a frame of its own, below the frame
// that holds the guard, which the landing still reads.
__attribute__((noinline)) DWORD WorkerCrashGuard::Run(ThreadProcedure procedure, ThreadParam* parameter)
{
    static Registration registration(&WorkerCrashGuard::OnException);
    volatile char anchor = 0;
    m_stackMark = reinterpret_cast<uintptr_t>(&anchor);
#if defined(__i386__)
    m_sehChain = SehChainHead();
#endif
    if (registration.Active())
    {
        TlsSetValue(g_guardSlot, this);
        InterlockedExchange(&m_armed, 1);
    }

    DWORD result = 0;
    bool escaped = false;
    DWORD lastError = 0;
    try
    {
        result = procedure(parameter);
    }
    catch (...)
    {
        lastError = GetLastError();
        escaped = true;
        TraceEscapedException(m_threadName);
    }

    InterlockedExchange(&m_armed, 0);
    if (registration.Active())
        TlsSetValue(g_guardSlot, nullptr);
    if (escaped)
        DecideEscapedException(lastError);
    return result;
}

// The exception object is gone by now; the filter sees a record with the
// code and no context of the throw.
void WorkerCrashGuard::DecideEscapedException(DWORD lastError)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = kEscapedCxxException;
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_POINTERS pointers{&record, &context};
    if (m_filter(&pointers, m_threadName) == EXCEPTION_EXECUTE_HANDLER)
        Exit(lastError);
    // Declined: the process ends, as it would for an exception leaving any thread.
    std::terminate();
}

LONG CALLBACK WorkerCrashGuard::OnException(EXCEPTION_POINTERS* exception)
{
    if (!exception || !exception->ExceptionRecord || !exception->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    if ((exception->ExceptionRecord->ExceptionCode & kStatusClassMask) != kSystemErrorStatus)
        return EXCEPTION_CONTINUE_SEARCH;

    // Taken first: TlsGetValue clears it, and the filter may change it.
    const DWORD lastError = GetLastError();
    auto* guard = static_cast<WorkerCrashGuard*>(TlsGetValue(g_guardSlot));
    // Disarmed while the filter runs, so a crash inside the filter takes the ordinary way.
    if (!guard || InterlockedExchange(&guard->m_armed, 0) == 0)
    {
        SetLastError(lastError);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    const LONG decision = guard->m_filter(exception, guard->m_threadName);
    if (decision != EXCEPTION_EXECUTE_HANDLER)
    {
        InterlockedExchange(&guard->m_armed, 1);
        SetLastError(lastError);
        return decision == EXCEPTION_CONTINUE_EXECUTION ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
    }

    guard->m_lastError = lastError;
    // The landing is entered as if called from an aligned frame; its return
    // address is 0, so a stack walk ends there instead of in the dead frames.
    const uintptr_t top = (guard->m_stackMark - kLandingReserve) & ~(kStackAlignment - 1);
    const uintptr_t stack = top - sizeof(void*);
    *reinterpret_cast<uintptr_t*>(stack) = 0;
    CONTEXT* context = exception->ContextRecord;
#if defined(__x86_64__)
    context->Rsp = stack;
    context->Rip = reinterpret_cast<DWORD64>(&WorkerCrashGuard::Landing);
#elif defined(__i386__)
    context->Esp = stack;
    context->Eip = reinterpret_cast<DWORD>(&WorkerCrashGuard::Landing);
#else
#error "worker crash guard: unknown processor"
#endif
    context->EFlags &= ~kDirectionFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

void WorkerCrashGuard::Landing()
{
    auto* guard = static_cast<WorkerCrashGuard*>(TlsGetValue(g_guardSlot));
#if defined(__i386__)
    // The dead frames may have left SEH records on the fs:0 chain; a later
    // exception on this thread must not walk into the stack reused here.
    SetSehChainHead(guard->m_sehChain);
#endif
    TlsSetValue(g_guardSlot, nullptr);
    guard->Exit(guard->m_lastError);
}

void WorkerCrashGuard::Exit(DWORD lastError)
{
    m_crashExit(m_owner, lastError);
    // A crash exit that returns has nowhere to go back to.
    ExitThread(kCrashExitCode);
}
