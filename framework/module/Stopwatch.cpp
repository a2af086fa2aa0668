/*
 * Measures time as raw counter values and converts them to a time unit only when asked. The total
 * is an accumulated part from finished intervals plus a running part, which is a snapshot taken
 * from the start mark. Stopping or restarting folds the snapshot away, so that no interval is
 * counted twice. A derived clock supplies its own frequency and overrides ReadCounter.
 */
#include "framework/module/Stopwatch.h"

#include <windows.h>

namespace
{
constexpr uint64_t kMillisecondsPerSecond = 1000;
constexpr uint64_t kTickCountFrequency = 1000;
constexpr uint64_t kTicksPerSecond = 10'000'000;
constexpr uint64_t kMicrosecondsPerSecond = 1'000'000;

// Whole seconds and the remainder are scaled apart, which keeps the products small and the result
// exact. With 25,000,000 counts at 10,000,000 per second and 1000 units, 2 * 1000 + 5,000,000 *
// 1000 / 10,000,000 gives 2500.
uint64_t Scale(uint64_t counts, uint64_t frequency, uint64_t unitsPerSecond)
{
    return counts / frequency * unitsPerSecond + counts % frequency * unitsPerSecond / frequency;
}

uint64_t PerformanceCounter(uint64_t& frequency)
{
    LARGE_INTEGER rate{};
    LARGE_INTEGER now{};
    if (!QueryPerformanceFrequency(&rate) || rate.QuadPart <= 0 || !QueryPerformanceCounter(&now))
    {
        // Callers divide by the frequency, so a failure hands back 1 with a zero counter and the
        // timestamp becomes 0.
        frequency = 1;
        return 0;
    }
    frequency = static_cast<uint64_t>(rate.QuadPart);
    return static_cast<uint64_t>(now.QuadPart);
}
} // namespace

Stopwatch::Stopwatch()
{
    LARGE_INTEGER frequency{};
    // Only an exact TRUE counts: the counter is then usable for the life of the system.
    if (QueryPerformanceFrequency(&frequency) == TRUE && frequency.QuadPart > 0)
    {
        m_frequency = static_cast<uint64_t>(frequency.QuadPart);
        m_highResolution = true;
    }
    else
    {
        m_frequency = kTickCountFrequency;
    }
}

// A zero frequency would divide by zero in the conversions, so it becomes 1000.
Stopwatch::Stopwatch(uint64_t frequency, bool highResolution)
    : m_frequency(frequency ? frequency : kTickCountFrequency), m_highResolution(highResolution)
{
}

Stopwatch Stopwatch::StartNew()
{
    Stopwatch stopwatch;
    stopwatch.Restart();
    return stopwatch;
}

uint64_t Stopwatch::ReadCounter() const
{
    if (m_highResolution)
    {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<uint64_t>(now.QuadPart);
    }
    // The 64-bit tick count does not wrap, so the fallback measures across the
    // 49.7-day wrap of the 32-bit one.
    return GetTickCount64();
}

void Stopwatch::FoldRunningPart()
{
    if (!m_stopped)
        m_accumulated += ReadCounter() - m_startCount;
    // The running part is a snapshot of the interval now in the accumulated
    // count; keeping it would count that interval twice.
    m_runningPart = 0;
}

void Stopwatch::Start()
{
    // Moving the mark of a running stopwatch would lose the time since its first start.
    if (!m_stopped)
        return;
    m_startCount = ReadCounter();
    m_runningPart = 0;
    m_stopped = false;
}

// The start mark stays where it is, so each reading replaces the running part and repeated
// readings do not add up.
uint64_t Stopwatch::ElapsedCounts()
{
    if (!m_stopped)
        m_runningPart = ReadCounter() - m_startCount;
    return m_accumulated + m_runningPart;
}

uint64_t Stopwatch::ScaledCounts(uint64_t unitsPerSecond)
{
    return Scale(ElapsedCounts(), m_frequency, unitsPerSecond);
}

TimeSpan Stopwatch::Elapsed()
{
    return TimeSpan(static_cast<int64_t>(ElapsedTicks()));
}

uint64_t Stopwatch::ElapsedTicks()
{
    return ScaledCounts(kTicksPerSecond);
}

uint64_t Stopwatch::ElapsedMicroseconds()
{
    return ScaledCounts(kMicrosecondsPerSecond);
}

uint64_t Stopwatch::ElapsedSeconds()
{
    return ElapsedCounts() / m_frequency;
}

uint64_t Stopwatch::TimestampTicks()
{
    uint64_t frequency = 1;
    const uint64_t counter = PerformanceCounter(frequency);
    return Scale(counter, frequency, kTicksPerSecond);
}

uint64_t Stopwatch::TimestampMilliseconds()
{
    uint64_t frequency = 1;
    const uint64_t counter = PerformanceCounter(frequency);
    return Scale(counter, frequency, kMillisecondsPerSecond);
}

void Stopwatch::Restart()
{
    FoldRunningPart();
    m_accumulated = 0;
    m_startCount = ReadCounter();
    m_stopped = false;
}

void Stopwatch::Stop()
{
    // Must come before m_stopped is set, since the fold adds the open interval only while running.
    // A second Stop therefore adds nothing.
    FoldRunningPart();
    m_stopped = true;
}

void Stopwatch::Reset()
{
    Stop();
    m_accumulated = 0;
}

uint64_t Stopwatch::GetElapsedMilliseconds()
{
    if (!m_stopped)
        m_runningPart = ReadCounter() - m_startCount;
    return (m_accumulated + m_runningPart) * kMillisecondsPerSecond / m_frequency;
}
