#include "framework/module/ProgressSmoother.h"

#include <algorithm>
#include <cmath>

namespace
{
// A report at least this often while something is shown, so the host knows the run lives.
constexpr uint64_t kForcedReportMs = 2000;
constexpr uint64_t kAdjustmentPeriodMs = 500;
// Before this the projection from the reports is too rough to revise the duration.
constexpr uint64_t kDurationRevisionAfterMs = 10000;
// Weights of the distance between shown and target in the step adaptation.
constexpr double kAheadWeight = 600.0;
constexpr double kBehindWeight = 300.0;
constexpr double kBehindMinimumStep = 0.01;
constexpr double kCompleteMinimumStep = 1.0;
constexpr double kCompleteStepFactor = 2.0;
// Without a target the step shrinks by this at each new whole percent above 1.
constexpr double kNoTargetDecay = 0.99;
constexpr double kNoTargetDecayAbove = 1.0;
constexpr double kDurationShrink = 0.99;
constexpr double kDurationGrow = 1.01;

int Ceiling(double value)
{
    return static_cast<int>(std::ceil(value));
}
} // namespace

ProgressSmoother::ProgressSmoother(Stopwatch& runClock, Stopwatch& periodClock)
    : m_runClock(runClock), m_periodClock(periodClock)
{
}

void ProgressSmoother::SetExpectedDuration(unsigned milliseconds, bool durationUnknown)
{
    if (durationUnknown)
    {
        m_step = 0.0;
        return;
    }
    m_expectedDuration = std::max(milliseconds, kMinimumDurationMs);
    m_step = kComplete / (static_cast<double>(m_expectedDuration) / kTickMs);
}

void ProgressSmoother::Reset()
{
    m_target = 0.0;
    m_lastSent = 0.0;
    m_shown = 0.0;
    m_wholePercentMark = 0;
    m_nextAdjustment = 0;
    m_runClock.Reset();
    m_periodClock.Reset();
}

bool ProgressSmoother::RaiseTarget(double percent)
{
    if (!(percent > m_target))
        return false;
    m_target = std::clamp(percent, 0.0, kComplete);
    return true;
}

void ProgressSmoother::BeginRun()
{
    m_runClock.Restart();
    m_periodClock.Restart();
    m_shown = 0.0;
    m_forced = false;
}

bool ProgressSmoother::Advance()
{
    const double target = m_target;
    if (m_periodClock.GetElapsedMilliseconds() > kForcedReportMs && m_shown > 0.0)
    {
        m_periodClock.Restart();
        m_forced = true;
    }

    const uint64_t elapsed = m_runClock.GetElapsedMilliseconds();
    if (target > 0.0 && elapsed > m_nextAdjustment)
    {
        AdjustStep(target, elapsed);
        m_nextAdjustment = elapsed + kAdjustmentPeriodMs;
        if (elapsed > kDurationRevisionAfterMs)
            ReviseDuration(target, elapsed);
    }

    if (target <= 0.0)
    {
        const int whole = Ceiling(m_shown);
        if (whole > m_wholePercentMark)
        {
            if (m_shown > kNoTargetDecayAbove)
                m_step *= kNoTargetDecay;
            m_wholePercentMark = whole;
        }
    }

    m_step = std::clamp(m_step, kMinimumStep, kMaximumStep);
    const double next = m_shown + m_step;
    if (next < kHoldBelow || target >= kHoldBelow)
        m_shown = std::min(next, kComplete);

    // The end shares its whole percent with anything above 99: it is told in any case,
    // or a host that was last told 99.6 never hears that the run finished.
    const bool completes = m_shown >= kComplete && m_lastSent < kComplete;
    return m_forced || completes || Ceiling(m_shown) != Ceiling(m_lastSent);
}

void ProgressSmoother::AdjustStep(double target, uint64_t elapsed)
{
    const double duration = m_expectedDuration;
    if (m_shown > target && target < kComplete)
        m_step = m_step / ((kAheadWeight / duration) * (m_shown - target) + 1.0);
    else if (target >= kComplete)
        m_step = std::max(m_step, kCompleteMinimumStep) * kCompleteStepFactor;
    else
        m_step = std::max(m_step * ((kBehindWeight / duration) * (target - m_shown) + 1.0), kBehindMinimumStep);
}

// From 10 s on, the reports so far project the whole duration; the estimate
// moves 1 % towards it in each adjustment.
void ProgressSmoother::ReviseDuration(double target, uint64_t elapsed)
{
    const double projected = static_cast<double>(elapsed) / (target / kComplete);
    const double duration = m_expectedDuration;
    if (duration > projected && target > m_shown)
        m_expectedDuration = static_cast<unsigned>(duration * kDurationShrink);
    else if (duration <= projected && m_shown > target && target < kComplete)
        m_expectedDuration = static_cast<unsigned>(duration * kDurationGrow);
}

void ProgressSmoother::MarkSent()
{
    m_lastSent = m_shown;
    m_forced = false;
}

void ProgressSmoother::Abandon()
{
    m_target = 0.0;
    m_shown = 0.0;
}
