#pragma once
// The autostart entry of a program, by display name: a task that runs at logon
// where the Task Scheduler is used (Windows Vista and later, and systems before
// Windows 2000), a value of the machine's Run key on Windows 2000 and XP.
// Each function initialises COM itself.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <string>

// Null program: the running program's own file. The caller checks the result
// with IsAutostartRegistered.
void RegisterAutostart(const wchar_t* name, const wchar_t* comment, const wchar_t* program);
[[nodiscard]] bool UnregisterAutostart(const wchar_t* name);
[[nodiscard]] bool IsAutostartRegistered(const wchar_t* name);
// The Run-key value without its quotes; empty when missing.
KvString GetAutostartRunValue(const wchar_t* name);

// Ready, running and not yet run count as registered; a disabled task does not.
[[nodiscard]] bool IsRegisteredTaskStatus(HRESULT status);

// Makes the functions act as on that Windows version; 0.0 goes back to the real one.
void SetAutostartWindowsVersionForTesting(DWORD major, DWORD minor);

// The logon task of Windows Vista and later. The Task Scheduler 1.0 interface
// has no run level there: its tasks run with the least privilege and cannot
// start a program that asks for administrator rights, so the task is made
// through the 2.0 interface with the highest run level.
struct LogonTaskSpec
{
    std::wstring name;
    std::wstring comment;
    std::wstring program; // unquoted
    std::wstring folder;  // the program's folder
    std::wstring account; // DOMAIN\user of the desktop; empty: the caller's
};

class ILogonTaskScheduler
{
  public:
    enum class TaskState
    {
        kMissing, // no such task, or no 2.0 interface
        kDisabled,
        kEnabled,
    };
    virtual ~ILogonTaskScheduler() = default;
    // True when the task is registered and can be read back.
    [[nodiscard]] virtual bool RegisterElevated(const LogonTaskSpec& task) = 0;
    [[nodiscard]] virtual TaskState GetState(const wchar_t* name) = 0;
    // True when a task of that name was deleted.
    [[nodiscard]] virtual bool Delete(const wchar_t* name) = 0;
};

// The 2.0 interface; false and kMissing where it is missing or keeps nothing.
// The 1.0 interface does not list such a task, so the autostart functions ask
// both.
ILogonTaskScheduler& SystemLogonTaskScheduler();
// Null goes back to the system's scheduler.
void SetLogonTaskSchedulerForTesting(ILogonTaskScheduler* scheduler);
