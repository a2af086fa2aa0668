#pragma once
// Runs the body of a DLL export so that no exception leaves it into a host
// built elsewhere: an exception is logged and the export answers its failure value.
#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>

template <typename Result, typename Body> Result GuardedExport(const char* entry, Result failure, Body body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        CrashHandlerTraceA(TraceLevel::Error, "ERROR: %s: exception: %s", entry, e.what());
    }
    catch (...)
    {
        CrashHandlerTraceA(TraceLevel::Error, "ERROR: %s: unknown exception", entry);
    }
    return failure;
}

template <typename Body> void GuardedExportVoid(const char* entry, Body body) noexcept
{
    GuardedExport<int>(entry, 0, [&] {
        body();
        return 0;
    });
}
