#pragma once
// Measures elapsed milliseconds with the performance counter, or with the tick
// count on a machine that has none. Not locked: one thread at a time, or the
// owner's lock.
#include "framework/module/TimeSpan.h"

#include <cstdint>

class Stopwatch
{
  public:
    Stopwatch();
    virtual ~Stopwatch() = default;
    Stopwatch(const Stopwatch&) = default;
    Stopwatch& operator=(const Stopwatch&) = default;

    [[nodiscard]] static Stopwatch StartNew();

    // Runs from now on, keeping what was measured; a running stopwatch keeps its start mark.
    void Start();
    // Clears what was measured and runs from now.
    void Restart();
    void Stop();
    // Stops and clears.
    void Reset();
    [[nodiscard]] uint64_t GetElapsedMilliseconds();

    [[nodiscard]] bool IsRunning() const { return !m_stopped; }
    [[nodiscard]] bool IsHighResolution() const { return m_highResolution; }
    // Counts per second: the performance counter's, or 1000 with the tick count.
    [[nodiscard]] uint64_t Frequency() const { return m_frequency; }

    // What was measured, brought up to date when running.
    [[nodiscard]] uint64_t ElapsedCounts();
    [[nodiscard]] TimeSpan Elapsed();
    [[nodiscard]] uint64_t ElapsedTicks();
    [[nodiscard]] uint64_t ElapsedMicroseconds();
    [[nodiscard]] uint64_t ElapsedSeconds();

    // The performance counter itself, in 100-ns ticks and in milliseconds.
    [[nodiscard]] static uint64_t TimestampTicks();
    [[nodiscard]] static uint64_t TimestampMilliseconds();

  protected:
    // For a clock other than the machine's: counts of the given frequency, read by ReadCounter.
    Stopwatch(uint64_t frequency, bool highResolution);
    [[nodiscard]] virtual uint64_t ReadCounter() const;

  private:
    void FoldRunningPart();
    // Counts of this frequency in the unit (units per second), split so that
    // a long measurement cannot overflow the product.
    [[nodiscard]] uint64_t ScaledCounts(uint64_t unitsPerSecond);

    uint64_t m_startCount = 0;
    uint64_t m_frequency = 0;
    uint64_t m_runningPart = 0;
    uint64_t m_accumulated = 0;
    bool m_stopped = true;
    bool m_highResolution = false;
};
