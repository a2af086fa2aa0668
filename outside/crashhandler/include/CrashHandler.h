#pragma once
// The crash-handler and trace-log library every deliverable but the boot-time
// compactor links at load time.
//
// Life of a program that uses it:
//   CrashHandlerInstall()                once, in the application object's constructor
//   CrashHandlerSetClientIdentity(id)    once per normal start
//   CrashHandlerSetMessageTexts(h, t)    once per normal start, when both texts exist
//   CrashHandlerTraceW(level, fmt, ...)  any time, from any thread
//   CrashHandlerUninstall()              once, in the application object's destructor
// A worker thread calls SetTerminateExceptionHandler() first, runs its body in an
// exception frame whose filter is CrashHandlerThreadFilter, and keeps itself and
// its life field in the two slots GetGlobalTlsIndex(7) and GetGlobalTlsIndex(8).
//
// Trace levels (TraceLevel below) are the one scale of every log of the suite:
// the trace log, and the modules' own log files, which keep lines up to a
// chosen maximum level. A lower level is more important.
#include <windows.h>

extern "C"
{
    void __cdecl CrashHandlerInstall();
    void __cdecl CrashHandlerUninstall();
    void __cdecl CrashHandlerSetClientIdentity(const wchar_t* identity);
    void __cdecl CrashHandlerSetMessageTexts(const wchar_t* head, const wchar_t* trail);
    // Decides for an exception that left a worker's body: EXCEPTION_EXECUTE_HANDLER
    // ends the worker instead of the process.
    LONG __stdcall CrashHandlerThreadFilter(EXCEPTION_POINTERS* exception, const char* threadName);
    void __cdecl CrashHandlerTraceW(int level, const wchar_t* format, ...);
    void __cdecl CrashHandlerTraceA(int level, const char* format, ...);
    void __cdecl SetTerminateExceptionHandler();
    DWORD __cdecl GetGlobalTlsIndex(int id);
}

namespace TraceLevel
{
constexpr int kError = 3;
constexpr int kWarning = 4; // the cause behind an error line, or a fault worked around
constexpr int kInfo = 6;    // a run or a piece of work starts and ends
constexpr int kFinding = 7; // one problem a scan found
constexpr int kInfo2 = 8;
constexpr int kMissingText = 9; // a localised text not found
constexpr int kLoading = 11;    // lists and stores a run loads
constexpr int kDetail = 12;     // what a module's log keeps unless configured otherwise
constexpr int kVerbose = 14;
constexpr int kBookkeeping = 15; // counters kept per entry
constexpr int kVerbose2 = 16;
} // namespace TraceLevel
