#pragma once
// Process-wide values of the module framework (one set per DLL or program that
// carries it): how many module objects are alive, and the tray program that
// this process started itself. Module objects are created and destroyed on any
// thread, so both change by interlocked operations only.
#include <windows.h>

namespace LiveModules
{
// The tray program's executable name.
constexpr const wchar_t* kTrayProgramName = L"Vidararid.exe";

// A module object was constructed.
void Enter();
// A module object was destroyed. When it was the last one and this process
// started the tray program itself, the tray program is ended with exit code 0.
void Leave();
[[nodiscard]] int Count();

// The tray program this process started itself (0: none). It is ended with the
// last module object; one that was running before, or that the scheduler
// started, never is.
void RememberStartedTray(DWORD processId);
[[nodiscard]] DWORD StartedTrayProcessId();
} // namespace LiveModules
