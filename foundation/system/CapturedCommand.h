#pragma once
// Runs a command line hidden and hands back what it wrote to standard output
// and standard error, for settings that are checked by a command's answer.
//
//   KvString output;
//   if (RunCommandCaptured(L"netsh interface tcp show global", output, 5000) == CapturedRun::Ended) ...
//
// The command line is taken as it stands: callers pass only lines of their own
// shipped data, never text from outside. The output is read while the program
// runs, so one that writes much is never blocked; at the time limit the
// program and every process it started are ended, and what it wrote until
// then is no answer: it may stop anywhere.
#include "foundation/text/KvString.h"

#include <windows.h>

#include <cstddef>

// Output beyond this is read and dropped, so a runaway program cannot fill memory.
constexpr size_t kCapturedOutputLimit = 16u * 1024u * 1024u;

enum class CapturedRun
{
    NotStarted,
    Ended, // the program ended within the limit: the output is all it wrote
    Cut,   // ended at the limit: the output is what came before, not the whole answer
};

// Output is the captured bytes read in the ANSI code page (empty when nothing came).
[[nodiscard]] CapturedRun RunCommandCaptured(const KvString& commandLine, KvString& output, DWORD timeLimitMs);
