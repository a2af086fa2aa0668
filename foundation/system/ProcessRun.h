#pragma once
// Starting programs, with optional waiting, time limits and an abort flag.
// Every call blocks for up to its limit: callers run them on worker threads.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <atomic>
#include <functional>

constexpr DWORD kRunProcessAborted = ERROR_PROCESS_ABORTED; // 1067: stopped by the limit or the abort flag

// Starts a command line and, as asked, follows it to its end.
//  waitLimitMs    negative: do not wait; 0: wait without limit; positive: at most that long,
//                 then the followed process is terminated
//  nameFilter     a child whose upper-cased executable name contains it is not followed
//                 after a launcher ends (empty: follow any child)
//  abortFlag      when it becomes set, returns at once and leaves the program running
//  useDesktopToken  start as the desktop user (the shell's token) from an elevated process;
//                 when that is impossible nothing is started: there is no elevated fallback
//  exitCode       receives the exit code of the followed process as last read
//  onFollow       told the id of the started process before it runs, then of each child it follows
// True when the program was started.
using FollowedProcessHook = std::function<void(DWORD processId)>;
[[nodiscard]] bool RunCommandLine(const KvString& commandLine, int waitLimitMs, const KvString& nameFilter, bool hidden,
                                  const std::atomic<bool>* abortFlag, bool useDesktopToken, DWORD* exitCode,
                                  const FollowedProcessHook& onFollow = {});

// Starts a program (its path quoted on the command line, its folder as the
// working folder) and waits up to runLimitMs for its end (0: do not wait).
// 0 on success; ERROR_FILE_NOT_FOUND for a missing program; kRunProcessAborted
// when the limit passed or the abort flag was set (the program is terminated);
// otherwise the platform error of the start.
[[nodiscard]] DWORD RunProcessAndWait(const KvString& programPath, const KvString& arguments, DWORD inputIdleWaitMs,
                                      bool hidden, DWORD runLimitMs, const std::atomic<bool>* abortFlag);

// Runs a scheduled task now through the system's schtasks.exe, waiting up to
// 10 s. Quotes around the name are dropped; a name with a quote inside is refused.
[[nodiscard]] bool RunScheduledTask(const KvString& taskName);

// The command line RunScheduledTask starts; false for a name it refuses.
[[nodiscard]] bool MakeScheduledTaskCommandLine(const KvString& taskName, KvString& commandLine);
