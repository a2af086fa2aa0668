#pragma once
// The smoothed progress a host sees while a module reports in irregular jumps.
// Modules often report only a few values over minutes; the smoothing worker
// advances a shown value every tick, adapts its step so that it follows the
// reported target, holds it below 95 until the module itself reports 95, and
// tells the host when the shown value enters a new whole percent.
//
// The worker of CCheckModule drives one cycle per tick with the machine's
// stopwatches; a test drives the same cycles with stopwatches on a clock of
// its own. Not locked: the owner holds its module lock around every call.
//
//   smoother.BeginRun();
//   do {
//       if (smoother.Advance()) {
//           if (!TellHost(&smoother.Shown())) smoother.Abandon();
//           smoother.MarkSent();
//       }
//       Sleep(ProgressSmoother::kTickMs);
//   } while (smoother.Shown() < ProgressSmoother::kComplete);
#include "framework/module/Stopwatch.h"

#include <windows.h>

#include <cstdint>

class ProgressSmoother
{
  public:
    static constexpr double kMinimumStep = 1.0 / 30000;
    static constexpr double kMaximumStep = 10.0;
    static constexpr double kInitialStep = 5.0;
    static constexpr DWORD kTickMs = 100;
    static constexpr unsigned kMinimumDurationMs = 500;
    // The shown value does not pass this on its own, only after the module reported it.
    static constexpr double kHoldBelow = 95.0;
    static constexpr double kComplete = 100.0;

    // Both stopwatches stay the caller's; they must outlive the smoother.
    ProgressSmoother(Stopwatch& runClock, Stopwatch& periodClock);
    ProgressSmoother(const ProgressSmoother&) = delete;
    ProgressSmoother& operator=(const ProgressSmoother&) = delete;

    // Unknown duration: step 0, so only the final 100 is reported (the duration stays).
    // Otherwise a constant step would reach 100 after the duration (at least 500 ms).
    void SetExpectedDuration(unsigned milliseconds, bool durationUnknown);
    // Forgets the run: target, last sent, shown, whole-percent mark and next adjustment
    // become 0 and both stopwatches stop at 0. The step and duration carry over.
    void Reset();

    // A new report; false when it is not above the target (reports never move back).
    bool RaiseTarget(double percent);
    // The module finished without smoothing (duration unknown): the target is complete.
    void CompleteTarget() { m_target = kComplete; }

    // The worker's start: both stopwatches from 0, nothing shown, nothing forced.
    void BeginRun();
    // One cycle of the worker; true when the host is to be told the shown value now.
    bool Advance();
    // After a cycle that answered true: the host has been told (or there was no host).
    void MarkSent();
    // The host refused to go on: target and shown back to 0.
    void Abandon();
    // A cancel shows the run as complete.
    void ShowComplete() { m_shown = kComplete; }
    void ShowDirect(double percent) { m_shown = percent; }

    [[nodiscard]] double Target() const { return m_target; }
    // The value handed to the host callback, which may read it again after the call.
    [[nodiscard]] double& Shown() { return m_shown; }
    [[nodiscard]] double Step() const { return m_step; }
    [[nodiscard]] bool IsDurationUnknown() const { return m_step == 0.0; }
    [[nodiscard]] unsigned ExpectedDuration() const { return m_expectedDuration; }

  private:
    void AdjustStep(double target, uint64_t elapsed);
    void ReviseDuration(double target, uint64_t elapsed);

    Stopwatch& m_runClock;
    Stopwatch& m_periodClock;
    double m_target = 0.0;
    double m_lastSent = 0.0;
    double m_shown = 0.0;
    double m_step = kInitialStep;
    uint64_t m_nextAdjustment = 0;
    int m_wholePercentMark = 0;
    unsigned m_expectedDuration = kMinimumDurationMs;
    bool m_forced = false;
};
