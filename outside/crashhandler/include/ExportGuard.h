#pragma once
// The one guard of every DLL export. A host built elsewhere must never meet an
// exception of ours (each binary has its own C++ run-time), nor have its null
// object dereferenced here: the export names itself, the trace log gets the
// reason, and the host gets the failure value the export's contract names.
//
//   int __stdcall GetTitleOfModule(IModule* module, wchar_t* buffer, int length)
//   {
//       return GuardedExport(__func__, module, ModuleEntry::kTextFailure,
//                            [&](IModule* m) { return m->GetTitle(buffer, length); });
//   }
//
// Exports without an object drop the object argument; exports without a result
// use GuardedExportVoid.
#include "outside/crashhandler/include/CrashHandler.h"

#include <atomic>
#include <exception>

namespace ExportGuardDetail
{
// The thread writing a failure now. Within the trace-log library the report
// goes through its own guarded exports: a failure there must not be reported
// again, or it would recurse. A thread id, not a thread_local: the storage of
// a thread_local outlives a DLL that is freed while the thread runs on.
inline std::atomic<DWORD> g_reportingThread{0};

inline void Report(const char* entry, const char* reason, const char* detail) noexcept
{
    const DWORD self = GetCurrentThreadId();
    if (g_reportingThread.load() == self)
        return;
    DWORD none = 0;
    const bool marked = g_reportingThread.compare_exchange_strong(none, self);
    try
    {
        if (detail != nullptr)
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %hs: %hs: %hs", entry, reason, detail);
        else
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR: %hs: %hs", entry, reason);
    }
    catch (...)
    {
        // Nothing is left to tell it to; the export still answers its failure value.
    }
    if (marked)
        g_reportingThread.store(0);
}
} // namespace ExportGuardDetail

template <typename Result, typename Body> Result GuardedExport(const char* entry, Result failure, Body body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        ExportGuardDetail::Report(entry, "exception", e.what());
    }
    catch (...)
    {
        ExportGuardDetail::Report(entry, "unknown exception", nullptr);
    }
    return failure;
}

template <typename Result, typename Object, typename Body>
Result GuardedExport(const char* entry, Object* object, Result failure, Body body) noexcept
{
    if (object == nullptr)
    {
        ExportGuardDetail::Report(entry, "called without its object", nullptr);
        return failure;
    }
    return GuardedExport(entry, failure, [&] { return body(object); });
}

template <typename Body> void GuardedExportVoid(const char* entry, Body body) noexcept
{
    (void)GuardedExport(entry, 0, [&] {
        body();
        return 0;
    });
}

template <typename Object, typename Body> void GuardedExportVoid(const char* entry, Object* object, Body body) noexcept
{
    (void)GuardedExport(entry, object, 0, [&](Object* o) {
        body(o);
        return 0;
    });
}
