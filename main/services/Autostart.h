#pragma once
// The autostart entry of a program, by display name: a task that runs at logon
// where the Task Scheduler is used (Windows Vista and later, and systems before
// Windows 2000), a value of the machine's Run key on Windows 2000 and XP.
// Each function initialises COM itself.
#include "foundation/text/KvString.h"

#include <windows.h>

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
