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
// Trace levels: 3 errors, 6 and 8 information, 9 a missing localised text,
// 12 detail, 14 and 16 verbose traces.
#include <windows.h>

extern "C" {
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
constexpr int Error = 3;
constexpr int Info = 6;
constexpr int Info2 = 8;
constexpr int MissingText = 9;
constexpr int Detail = 12;
constexpr int Verbose = 14;
constexpr int Verbose2 = 16;
} // namespace TraceLevel
