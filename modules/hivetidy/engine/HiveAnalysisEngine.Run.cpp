// Runs of the hive analysis engine: the thread with its large stack, the
// progress polling, and the thread's body around the scan.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

#include "foundation/system/FsRedirectionSwitch.h"
#include "modules/common/regtools/EngineLockout.h"
#include "modules/common/regtools/SystemInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"
#include "platform/LazyFunction.h"

namespace hivetidy
{
namespace
{
// Deep trees recurse: the walk stops before the last 8192 bytes of this.
constexpr SIZE_T kRunStackBytes = 4194304;
constexpr DWORD kProgressIntervalMs = 111;
constexpr int64_t kPermilleFull = 1000;

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
constinit LazyFunction<SetThreadDescriptionFn> s_setThreadDescription{L"kernel32.dll", "SetThreadDescription"};
} // namespace

int HiveAnalysisEngine::Run()
{
    ClearAbort();
    m_scanCompleted.store(false);
    const bool raise = (mode & kRaisePriorityBit) != 0;
    mode &= ~kRaisePriorityBit;
    if (!m_available)
        return 0;
    UniqueHandle thread(CreateThread(nullptr, kRunStackBytes, ThreadStart, this,
                                     CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread)
    {
        m_log.Print(TraceLevel::kError, "Error: VorEvurezThread not started (%lu)", GetLastError());
        return 0;
    }
    // Only the engine thread is raised, and only within the process's own
    // class: a real-time process would starve the whole machine.
    if (raise)
        SetThreadPriority(thread.Get(), THREAD_PRIORITY_HIGHEST);
    ResumeThread(thread.Get());
    while (WaitForSingleObject(thread.Get(), kProgressIntervalMs) == WAIT_TIMEOUT && !IsAborted())
    {
        const int64_t total = settings.lastKeyCount;
        int64_t permille = total > 0 ? m_keyCounter.load() * kPermilleFull / total : 0;
        if (permille > kPermilleFull)
            permille = kPermilleFull;
        if (m_host && !m_host->OnEngineProgress(static_cast<double>(permille) / 10.0))
            RequestAbort();
    }
    // The walk stops at its next key: the thread is joined, never killed,
    // so the lockout and the log are always released by their owner.
    WaitForSingleObject(thread.Get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeThread(thread.Get(), &exitCode);
    // A refusal can come in the moment the walk ends: the run is cancelled all
    // the same, and a cancelled run leaves no result to be stored.
    if (IsAborted())
        m_scanCompleted.store(false);
    // An armed compaction is armed whenever the cancel came: its bits stand.
    if (IsAborted() && mode != kModeClean)
        return 0;
    return static_cast<int>(exitCode);
}

DWORD WINAPI HiveAnalysisEngine::ThreadStart(void* parameter)
{
    SetTerminateExceptionHandler();
    if (const auto setDescription = s_setThreadDescription.Get())
        setDescription(GetCurrentThread(), L"VorEvurezThreadProc");
    auto* engine = static_cast<HiveAnalysisEngine*>(parameter);
    try
    {
        return static_cast<DWORD>(engine->ThreadProc());
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"VorEvurezThreadProc: run ended by an exception");
        return 0;
    }
}

int HiveAnalysisEngine::ThreadProc()
{
    m_keyCounter.store(0);
    if (IsAborted() || !m_available || !regtools::HasAdministratorRights())
        return 0;
    regtools::EngineLockout lockout(m_lockoutName);
    if (!lockout.Acquire(m_options.runLockoutTries, &m_log))
    {
        m_log.Print(TraceLevel::kError, "Stop: VorEvurezThread, lockout held by another process, nothing done");
        m_log.Flush();
        return 0;
    }
    // Hive files are opened with backup intent; the privilege is enabled on
    // this thread's own token only, never on the process's.
    regtools::ThreadPrivileges privileges;
    if (privileges.Enable(SE_BACKUP_NAME) != ERROR_SUCCESS)
        m_log.Print(TraceLevel::kWarning, "SeBackupPrivilege not enabled, hive files may not open");
    // The hive files and Bootcompact's place lie in System32: a 32-bit engine must see the real one.
    FsRedirectionSwitch redirection(false);
    m_redirectionOff = redirection.IsWow64() && redirection.Disable();
    m_engineThread = GetCurrentThreadId();

    const int runMode = mode & ~kRaisePriorityBit;
    m_log.Print(TraceLevel::kWarning, "Start: VorEvurezThread, mode: %ls", GetModeName(runMode));
    if (settings.lastKeyCount == 0)
        settings.lastKeyCount = CountAllKeys();

    int result = 0;
    switch (runMode)
    {
    case kModeScan:
        result = Scan();
        break;
    case kModeClean:
        result = PrepareCompaction();
        break;
    default:
        break;
    }
    m_log.Flush();
    m_engineThread = 0;
    m_redirectionOff = false;
    privileges.Restore();
    return result;
}

} // namespace hivetidy
