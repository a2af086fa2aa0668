#pragma once
// Bootcompact's run from its command line to the end phase. Life: RunBoot
// reads the configuration file the command line names, decides from its Mode
// what this boot does, asks at the prompt for a compaction, runs the step on
// a worker thread under the 28-minute limit, writes the status back, marks the
// boot and closes the log; then (after the heap is gone) FinishBoot restarts
// the machine or lets Windows continue. The caller ends the process.
#include "bootcompact/core/Console.h"
#include "bootcompact/core/NtLayer.h"
#include "bootcompact/core/Text.h"

namespace bootcompact
{
constexpr int kVersionBuild = 1070;
constexpr char kVersionDate[] = "2014-04-10 09:54:26";
constexpr uint64_t kWorkerLimitMs = 1680000;
constexpr uint32_t kProgressPollMs = 500;

// Worker exit codes.
constexpr uint32_t kExitRestart = 35;
constexpr uint32_t kExitContinue = 49;
constexpr uint32_t kExitRestartUnmarked = 63;
constexpr uint32_t kExitUnresolved = 0;

struct BootParameters
{
    const wchar_t* commandLine;
    const wchar_t* currentDirectory;
};

// What the end phase leaves for FinishBoot, in memory of its own (the heap is gone by then).
struct BootResult
{
    bool reboot;
    uint32_t lineWidth;
    bool emptyLinesShown;
    wchar_t restartText[kTextChars];
    wchar_t loadText[kTextChars];
};

void RunBoot(NtLayer& layer, const BootParameters& parameters, BootResult* result);
void FinishBoot(NtLayer& layer, const BootResult& result);

// The configuration file's path: the text after ".exe " (blanks and control
// characters skipped) behind the current directory; empty without ".exe ".
void ConfigPathFor(const wchar_t* commandLine, const wchar_t* currentDirectory, wchar_t* out, uint32_t capacity);
// Breaks the start message at 74 columns: after a comma followed by a blank,
// else at a blank before a letter; stops where neither is found.
void WrapStartMessage(wchar_t* text);
} // namespace bootcompact
