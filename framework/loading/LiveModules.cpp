#include "framework/loading/LiveModules.h"

#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <shlwapi.h>

#include <string>

namespace
{
volatile LONG g_liveModuleCount = 0;
volatile LONG g_startedTrayProcessId = 0;

constexpr UINT kTrayExitCode = 0;
constexpr DWORD kImagePathChars = 32768;

// True when the process behind the handle runs the tray program. A process id
// is reused once its process has ended; without this test the last module
// object could end whatever program got the tray's old id.
bool IsTrayProgram(HANDLE process)
{
    std::wstring path(kImagePathChars, L'\0');
    DWORD size = kImagePathChars;
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return false;
    path.resize(size);
    return lstrcmpiW(PathFindFileNameW(path.c_str()), LiveModules::kTrayProgramName) == 0;
}

// True when nothing of the remembered tray is left to end.
bool EndTray(DWORD processId)
{
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
    {
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kInfo, L"LiveModules: the tray program %lu could not be opened (%lu)", processId,
                           error);
        // No such process: it has ended already. Any other failure may pass, so it is tried again.
        return error == ERROR_INVALID_PARAMETER;
    }
    if (!IsTrayProgram(process.Get()))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"LiveModules: process %lu is no longer the tray program, left running",
                           processId);
        return true;
    }
    if (!TerminateProcess(process.Get(), kTrayExitCode))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR LiveModules: the tray program %lu was not ended (%lu)",
                           processId, GetLastError());
        return false;
    }
    return true;
}
} // namespace

namespace LiveModules
{
void Enter()
{
    InterlockedIncrement(&g_liveModuleCount);
}

void Leave()
{
    if (InterlockedDecrement(&g_liveModuleCount) != 0)
        return;
    // Taken in one step with the decrement's outcome, so two last objects cannot both end it.
    const DWORD tray = static_cast<DWORD>(InterlockedExchange(&g_startedTrayProcessId, 0));
    if (tray != 0 && !EndTray(tray))
        InterlockedCompareExchange(&g_startedTrayProcessId, static_cast<LONG>(tray), 0);
}

int Count()
{
    return InterlockedCompareExchange(&g_liveModuleCount, 0, 0);
}

void RememberStartedTray(DWORD processId)
{
    InterlockedExchange(&g_startedTrayProcessId, static_cast<LONG>(processId));
}

DWORD StartedTrayProcessId()
{
    return static_cast<DWORD>(InterlockedCompareExchange(&g_startedTrayProcessId, 0, 0));
}
} // namespace LiveModules
