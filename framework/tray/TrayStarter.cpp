/*
 * Works out where an installation's tray program lies from a module DLL's path, and gets that
 * program running. EnsureVidararidRunning first goes through the scheduled task or Run entry, then
 * launches the program directly, and then keeps asking and looking. The start calls' own results
 * are only traced; what counts is whether a process with the right path is found.
 */
#include "framework/tray/TrayStarter.h"

#include "foundation/paths/Placeholders.h"
#include "foundation/registry/RunKey.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/system/ProcessSearch.h"
#include "framework/loading/LiveModules.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/Handles.h"

#include <shellapi.h>

namespace
{
constexpr DWORD kFirstTestDelayMs = 1000;
// With kRetries this makes at most 20 * 250 ms = 5 seconds of pauses, on top of the first second.
constexpr DWORD kRetryDelayMs = 250;
constexpr int kRetries = 20;
constexpr DWORD kRunEntryIdleWaitMs = 5000;
// Holds a placeholder, so it must pass through ExpandPlaceholders before it names a task or a Run
// value.
constexpr const wchar_t* kTaskName = L"%pro1% (Vidararid.exe)";

KvOSAL::KvPath InstallationFile(const KvString& moduleDllPath, const wchar_t* relativeFolder, const wchar_t* name)
{
    // C:\App\modules\Disk\Disk.dll goes up to C:\App\modules, then to C:\App, where the file name
    // is put in. A path too short for both steps gives an empty one.
    KvOSAL::KvPath path(moduleDllPath);
    if (!path.MoveToParent() || !path.MoveToParent())
        return KvOSAL::KvPath();
    if (relativeFolder != nullptr && !path.AppendComponent(KvString(relativeFolder)))
        return KvOSAL::KvPath();
    path.SetFileName(KvString(name));
    return path;
}

// The process this call created; empty when none could be started.
UniqueHandle StartTrayProgram(const KvOSAL::KvPath& trayPath)
{
    // Kept in a local because info only points at its characters, which must live until the launch
    // call returns.
    const KvString folder = trayPath.GetFolder();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // The first flag hands back the process handle, which the returned UniqueHandle then owns; the
    // second keeps Windows from showing error boxes.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = IsWindowsVistaOrLater() ? L"runas" : nullptr;
    info.lpFile = trayPath.GetPath();
    info.lpParameters = L"";
    info.lpDirectory = folder.GetString();
    info.nShow = SW_SHOWNORMAL;
    // A launch can succeed without giving a process handle; that counts as a failure here, as
    // there is nothing to follow.
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"CCheckModule: the tray program %ls could not be started (%lu)",
                           trayPath.GetPath(), GetLastError());
        return UniqueHandle();
    }
    return UniqueHandle(info.hProcess);
}
} // namespace

namespace TrayStarter
{
KvOSAL::KvPath TrayProgramPath(const KvString& moduleDllPath)
{
    return InstallationFile(moduleDllPath, nullptr, LiveModules::kTrayProgramName);
}

KvOSAL::KvPath IpcLibraryPath(const KvString& moduleDllPath)
{
    KvOSAL::KvPath path(moduleDllPath);
    if (!path.MoveToParent() || !path.AppendComponent(KvString(L"common")))
        return KvOSAL::KvPath();
    path.SetFileName(KvString(L"Wirecall32.dll"));
    return path;
}

bool IsTrayRunning(const KvOSAL::KvPath& trayPath)
{
    return !trayPath.IsEmpty() &&
           IsProcessRunning(KvString(LiveModules::kTrayProgramName), trayPath.GetPathString(), false);
}

void StartVidararidTask()
{
    CString name(kTaskName);
    ExpandPlaceholders(name);
    if (!IsWindowsVistaOrLater())
    {
        // An empty command means there is no such Run entry, and then nothing is started or
        // traced.
        const KvString command = GetRunKeyValue(KvString(name.GetString()));
        if (!command.IsEmpty() && RunProcessAndWait(command, KvString(), kRunEntryIdleWaitMs, false, 0, nullptr) != 0)
            CrashHandlerTraceW(TraceLevel::kInfo, L"CCheckModule: the tray's Run entry did not start");
        return;
    }
    if (!RunScheduledTask(KvString(name.GetString())))
        CrashHandlerTraceW(TraceLevel::kInfo, L"CCheckModule: the tray's task \"%ls\" did not run", name.GetString());
}

bool EnsureVidararidRunning(const KvOSAL::KvPath& trayPath, bool startIfNeeded)
{
    if (IsTrayRunning(trayPath))
        return true;
    if (!startIfNeeded || trayPath.IsEmpty())
        return false;
    StartVidararidTask();
    // Gives the task time to bring the tray up; without the pause a tray still starting would be
    // launched a second time.
    Sleep(kFirstTestDelayMs);
    if (IsTrayRunning(trayPath))
        return true;
    // Held until the function ends, so Windows cannot give the process id to another process
    // before it is remembered.
    const UniqueHandle started = StartTrayProgram(trayPath);
    bool running = IsTrayRunning(trayPath);
    for (int retry = 0; retry < kRetries && !running; ++retry)
    {
        Sleep(kRetryDelayMs);
        // Asks for the task again in every round, while the direct launch above happens only once.
        StartVidararidTask();
        running = IsTrayRunning(trayPath);
    }
    // Our own process, never "the first one of that name": that may be another session's tray.
    if (running && started && WaitForSingleObject(started.Get(), 0) == WAIT_TIMEOUT)
        LiveModules::RememberStartedTray(GetProcessId(started.Get()));
    if (!running)
        CrashHandlerTraceW(TraceLevel::kError, L"CCheckModule: the tray program %ls does not run", trayPath.GetPath());
    return running;
}
} // namespace TrayStarter
