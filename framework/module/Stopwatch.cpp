#include "framework/module/Stopwatch.h"

#include <windows.h>

namespace
{
constexpr uint64_t kMillisecondsPerSecond = 1000;
constexpr uint64_t kTickCountFrequency = 1000;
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

void Stopwatch::Restart()
{
    FoldRunningPart();
    m_accumulated = 0;
    m_startCount = ReadCounter();
    m_stopped = false;
}

void Stopwatch::Stop()
{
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
