#pragma once
// Changing other processes from outside: priority classes, suspending and
// resuming, ending. These act on any process the caller may open, so they are
// for the program's own decisions only: nothing that a request from another
// process (IPC) reaches may call them.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <set>

// Lower-case executable names and image folders to leave alone.
using ProcessExclusions = std::set<KvString, KvStringLess>;

// Sets newClass on every other running process that is not excluded (by its
// name, or by its image folder when the set is not empty) and, when onlyClass
// is not 0, whose class is onlyClass now. The calling process is never
// changed. Counts the successes; false only when no snapshot could be taken.
[[nodiscard]] bool SetPriorityClassOfProcesses(DWORD newClass, DWORD onlyClass,
                                               const ProcessExclusions* exclusions = nullptr, DWORD* changed = nullptr);

// Sets newClass on the process and, with descendants, on its children,
// grandchildren and so on. True when any call succeeded.
[[nodiscard]] bool SetPriorityClassOfProcessTree(DWORD newClass, DWORD processId, bool withDescendants);

// The process's priority class; 0 when it cannot be opened.
DWORD GetProcessPriorityClass(DWORD processId);

// Non-zero when the system has the call and the process could be opened.
int SuspendProcess(DWORD processId);
int ResumeProcess(DWORD processId);

// Ends a running process by a thread of its own that calls ExitProcess, and
// waits for its end. False with the last error set: 1067 (ERROR_PROCESS_ABORTED)
// when it has already ended, or the error of starting the thread.
[[nodiscard]] bool RemoteExitProcess(HANDLE process, UINT exitCode);
