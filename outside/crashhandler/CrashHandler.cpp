/*
 * Exports the crash filters, the trace functions and a table of thread-local storage indexes
 * shared by number. A crash passes through TraceCrash, which builds one error line from the
 * exception, its module offset and the client identity. The process filter then hands the
 * exception on to the filter that was set before it, while the thread filter has the worker's own
 * handler run. The settings, the filter state and the index table share g_stateLock.
 */
#include "outside/crashhandler/include/CrashHandler.h"
#include "outside/crashhandler/TraceLogFile.h"
#include "outside/crashhandler/include/ExportGuard.h"

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>

namespace
{
// Not recursive: TraceCrash takes it itself, so it must be called without it. Trace lines are
// written after it is released.
std::mutex g_stateLock;
std::wstring g_clientIdentity;
std::wstring g_messageHead;
std::wstring g_messageTrail;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;
bool g_installed = false;
std::map<int, DWORD> g_tlsIndexes;

std::wstring Widen(const std::string& text)
{
    if (text.empty())
        return {};
    // With an explicit length n leaves out the terminator, so the string gets exactly the
    // converted characters.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// "Altivo.exe+0x1a2b": the module and the offset in it, which the build's kept
// symbols turn into a function and line (an absolute address moves with every load).
std::wstring ModuleOffset(const void* address)
{
    // A module handle is the address the module is loaded at, so the subtraction below gives the
    // offset: base 0x10000000 and address 0x10001a2b give +0x1a2b. The unchanged reference count
    // means there is nothing to free.
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return {};
    const wchar_t* name = wcsrchr(path, L'\\');
    wchar_t offset[32];
    _snwprintf(offset, 31, L"+0x%llx",
               static_cast<unsigned long long>(reinterpret_cast<const char*>(address) -
                                               reinterpret_cast<const char*>(module)));
    // _snwprintf writes no terminator when the text fills the space it was given, so the last
    // element is set by hand.
    offset[31] = 0;
    return std::wstring(name ? name + 1 : path) + offset;
}

void TraceCrash(const wchar_t* where, const EXCEPTION_POINTERS* exception)
{
    // Without an exception record the line still goes out, with code 0, a null address and no
    // module offset.
    const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
    wchar_t line[256];
    _snwprintf(line, 255, L"CRASH in %ls: exception 0x%08lX at %p", where,
               record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
               record ? record->ExceptionAddress : nullptr);
    line[255] = 0;
    std::wstring text = line;
    const std::wstring place = ModuleOffset(record ? record->ExceptionAddress : nullptr);
    if (!place.empty())
        text += L" (" + place + L")";
    {
        std::lock_guard<std::mutex> lock(g_stateLock);
        if (!g_clientIdentity.empty())
            text += L" (client " + g_clientIdentity + L")";
    }
    AppendTraceLine(TraceLevel::kError, text);
}

LONG WINAPI ProcessCrashFilter(EXCEPTION_POINTERS* exception)
{
    TraceCrash(L"process", exception);
    std::wstring head, trail;
    {
        // The texts are copied under the lock and written after it, so a slow log write holds up
        // no setter.
        std::lock_guard<std::mutex> lock(g_stateLock);
        head = g_messageHead;
        trail = g_messageTrail;
    }
    // The message needs both halves; with either one empty only the crash line is written.
    if (!head.empty() && !trail.empty())
        AppendTraceLine(TraceLevel::kError, head + L" " + trail);
    // With no earlier filter the search goes on, which leaves the crash to the system's default
    // handling.
    return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

extern "C"
{

    void __cdecl CrashHandlerInstall()
    {
        GuardedExportVoid(__func__, [] {
            std::lock_guard<std::mutex> lock(g_stateLock);
            // A second install must change nothing: it would get ProcessCrashFilter back as the
            // previous filter, and a crash would then call itself without end.
            if (g_installed)
                return;
            g_previousFilter = SetUnhandledExceptionFilter(ProcessCrashFilter);
            g_installed = true;
        });
    }

    void __cdecl CrashHandlerUninstall()
    {
        GuardedExportVoid(__func__, [] {
            std::lock_guard<std::mutex> lock(g_stateLock);
            if (!g_installed)
                return;
            // A null previous filter puts the system's default handling back.
            SetUnhandledExceptionFilter(g_previousFilter);
            g_previousFilter = nullptr;
            g_installed = false;
        });
    }

    void __cdecl CrashHandlerSetClientIdentity(const wchar_t* identity)
    {
        GuardedExportVoid(__func__, [&] {
            std::lock_guard<std::mutex> lock(g_stateLock);
            // Null clears the identity, and TraceCrash then leaves the client part out.
            g_clientIdentity = identity ? identity : L"";
        });
    }

    void __cdecl CrashHandlerSetMessageTexts(const wchar_t* head, const wchar_t* trail)
    {
        GuardedExportVoid(__func__, [&] {
            std::lock_guard<std::mutex> lock(g_stateLock);
            g_messageHead = head ? head : L"";
            g_messageTrail = trail ? trail : L"";
        });
    }

    // A filter that fails still ends the worker, never the process.
    LONG __stdcall CrashHandlerThreadFilter(EXCEPTION_POINTERS* exception, const char* threadName)
    {
        // The fallback value equals the normal result, so the worker's handler runs either way.
        return GuardedExport<LONG>(__func__, EXCEPTION_EXECUTE_HANDLER, [&] {
            const std::wstring where = L"thread " + Widen(threadName ? threadName : "(unnamed)");
            TraceCrash(where.c_str(), exception);
            return EXCEPTION_EXECUTE_HANDLER;
        });
    }

    void __cdecl CrashHandlerTraceW(int level, const wchar_t* format, ...)
    {
        if (!format)
            return;
        va_list args;
        va_start(args, format);
        // va_start and va_end have to stand in the variadic function itself; the guarded body only
        // borrows args by reference.
        GuardedExportVoid(__func__, [&] { AppendTraceLine(level, FormatBoundedV(format, args)); });
        va_end(args);
    }

    void __cdecl CrashHandlerTraceA(int level, const char* format, ...)
    {
        if (!format)
            return;
        va_list args;
        va_start(args, format);
        // The text is formatted in the ANSI code page first and widened as a whole, so narrow
        // string arguments are converted along with the format.
        GuardedExportVoid(__func__, [&] { AppendTraceLine(level, Widen(FormatBoundedV(format, args))); });
        va_end(args);
    }

    // Each binary links its own C++ run-time, so a terminate handler set here
    // would guard only this DLL; the worker's own exception frame does the work.
    void __cdecl SetTerminateExceptionHandler() {}

    DWORD __cdecl GetGlobalTlsIndex(int id)
    {
        return GuardedExport<DWORD>(__func__, TLS_OUT_OF_INDEXES, [&] {
            // Held across TlsAlloc, so two threads asking first for the same id get one index and
            // not two.
            std::lock_guard<std::mutex> lock(g_stateLock);
            auto found = g_tlsIndexes.find(id);
            if (found != g_tlsIndexes.end())
                return found->second;
            const DWORD index = TlsAlloc();
            // A failed allocation is not stored, so the next call for this id tries again.
            if (index != TLS_OUT_OF_INDEXES)
                g_tlsIndexes[id] = index;
            return index;
        });
    }

} // extern "C"
