#pragma once
// How the high-speed stand-in plays a switch, read from the sidecar file
// ZeziVuzizRemoteModule.ini beside the DLL (every key optional):
//
//   [switch]
//   Steps=4        progress steps after the first report of 0 %
//   PauseMs=50     pause before each step
//   FailAtStep=0   1..Steps: the switch fails at that step and the state stays
//   HoldAtStep=0   1..Steps: once that step is reported the switch waits until the event
//                  kReleaseEventName is set (made by whoever holds it; at most kMaxHoldMs)
//   State=0        the state when the module is created (1 on, 0 off)
//
// Without the file the stand-in switches in four quick steps and writes no
// transcript; with it, every call is appended to ZeziVuzizRemoteModule.calls.txt
// in the same folder.
#include <string>

struct SwitchScript
{
    static constexpr int kDefaultSteps = 4;
    static constexpr int kDefaultPauseMs = 50;
    static constexpr int kMaxSteps = 100;
    static constexpr int kMaxPauseMs = 60'000;
    // A holder that never releases the switch does not keep it waiting for ever.
    static constexpr unsigned long kMaxHoldMs = 10 * 60'000;
    static constexpr wchar_t kReleaseEventName[] = L"Local\\ZeziVuzizRemoteModule.Release";

    int steps = kDefaultSteps;
    int pauseMs = kDefaultPauseMs;
    int failAtStep = 0;
    int holdAtStep = 0;
    int state = 0;
    bool fromFile = false;
};

// The script of the sidecar file at path; out-of-range values are brought
// into range, a missing file gives the defaults.
[[nodiscard]] SwitchScript ReadSwitchScript(const std::wstring& path);

// The percent and text of step k of n (k = 0 is the start).
[[nodiscard]] double StepPercent(int step, int steps);
[[nodiscard]] std::wstring StepText(bool on, int step, int steps);
