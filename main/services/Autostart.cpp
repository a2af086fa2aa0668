/*
 * Registers, removes and queries a program's start at logon, under a name the caller chooses. Each
 * of the three operations first asks UsesRunKey which mechanism applies, so they agree on where an
 * entry lives: a value in the machine-wide Run key, or a scheduled task. The version override is
 * shared, unlocked state, and changing it between registering and removing would send the two to
 * different places.
 */
#include "main/services/Autostart.h"

#include "main/services/Task.h"

#include "foundation/paths/HostFiles.h"
#include "foundation/registry/Registry.h"
#include "foundation/registry/RunKey.h"
#include "platform/ComPointer.h"

#include <ctime>

namespace
{
constexpr wchar_t kMachineRunKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
// These are success codes, so SUCCEEDED alone cannot tell them from other task states;
// IsRegisteredTaskStatus compares them exactly.
constexpr HRESULT kTaskReady = 0x41300;
constexpr HRESULT kTaskRunning = 0x41301;
constexpr HRESULT kTaskNotYetRun = 0x41303;

DWORD s_testMajor = 0;
DWORD s_testMinor = 0;

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

void GetWindowsVersion(DWORD& major, DWORD& minor)
{
    // A major version of 0 means no override, whatever the minor version is.
    if (s_testMajor != 0)
    {
        major = s_testMajor;
        minor = s_testMinor;
        return;
    }
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // The real version: GetVersionEx answers what the manifest allows.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    if (getVersion)
        getVersion(&version);
    // If ntdll or the function is not found, both numbers stay 0, and UsesRunKey then picks the
    // logon task.
    major = version.dwMajorVersion;
    minor = version.dwMinorVersion;
}

// Windows 2000 and XP start programs from the Run key; the others run a logon task.
bool UsesRunKey()
{
    DWORD major = 0, minor = 0;
    GetWindowsVersion(major, minor);
    return major == 5;
}

bool OpenRunKey(CRegistry& registry, bool create)
{
    return registry.SetRootKey(HKEY_LOCAL_MACHINE) && registry.SetKey(KvString(kMachineRunKey), create);
}

void SaveLogonTask(const wchar_t* name, const wchar_t* comment, const wchar_t* program)
{
    const KvString path = program ? KvString(program) : KvString(GetHostProgramPath().GetString());
    CTask task;
    task.SetProgram(path);
    // For C:\Apps\a.exe the last separator is at 7, which gives C:\Apps; a bare file name gives an
    // empty directory.
    const int slash = path.ReverseFindOneOf(L"\\/");
    task.SetStartingDir(slash > 0 ? path.Left(slash) : KvString());
    (void)task.GetCurrentLogonAccount();
    task.SetRunOnlyIfLoggedOn(true);
    task.SetComment(comment ? KvString(comment) : KvString());
    task.SetFrequency(CTask::kAtLogon);
    const __time64_t now = _time64(nullptr);
    task.SetStartDate(now);
    task.SetStartTime(now);
    (void)task.SaveTask(name, false, false, false);
}
} // namespace

// Passing 0 as the major version brings the real version back.
void SetAutostartWindowsVersionForTesting(DWORD major, DWORD minor)
{
    s_testMajor = major;
    s_testMinor = minor;
}

bool IsRegisteredTaskStatus(HRESULT status)
{
    return status == kTaskReady || status == kTaskRunning || status == kTaskNotYetRun;
}

void RegisterAutostart(const wchar_t* name, const wchar_t* comment, const wchar_t* program)
{
    if (UsesRunKey())
    {
        const KvString path = program ? KvString(program) : KvString(GetHostProgramPath().GetString());
        CRegistry registry;
        // The quotes keep a path with spaces together as one program name.
        if (OpenRunKey(registry, true))
            (void)registry.WriteString(KvString(name), KvString(L"\"") + path + L"\"");
        return;
    }
    // Must outlive both the deletion and the saving below, which use COM on this thread.
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    (void)CTask::DeleteTask(name);
    SaveLogonTask(name, comment, program);
}

bool UnregisterAutostart(const wchar_t* name)
{
    if (UsesRunKey())
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMachineRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return false;
        // A value that does not exist also yields false.
        const bool deleted = RegDeleteValueW(key, name) == ERROR_SUCCESS;
        RegCloseKey(key);
        return deleted;
    }
    const ComApartment apartment(COINIT_APARTMENTTHREADED);
    return SUCCEEDED(CTask::DeleteTask(name));
}

bool IsAutostartRegistered(const wchar_t* name)
{
    if (UsesRunKey())
        return !GetAutostartRunValue(name).IsEmpty();
    ComPointer<ITaskScheduler> scheduler;
    if (!CTask::OpenTaskScheduler(name, scheduler.Receive()))
        return false;
    bool registered = false;
    {
        // The inner scope releases the task before the scheduler, and both must be gone before
        // CoUninitialize.
        ComPointer<ITask> task;
        HRESULT status = E_FAIL;
        if (CTask::OpenTask(name, scheduler.Get(), task.Receive()) && SUCCEEDED(task->GetStatus(&status)))
            registered = IsRegisteredTaskStatus(status);
    }
    scheduler.Reset();
    CoUninitialize();
    return registered;
}

// Reads the Run key on every Windows version, so a logon task does not show up here.
KvString GetAutostartRunValue(const wchar_t* name)
{
    return GetRunKeyValue(KvString(name));
}
