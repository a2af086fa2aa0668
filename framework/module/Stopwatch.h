#pragma once
// Measures elapsed milliseconds with the performance counter, or with the tick
// count on a machine that has none. Not locked: one thread at a time, or the
// owner's lock.
#include <cstdint>

class Stopwatch
{
  public:
    Stopwatch();
    virtual ~Stopwatch() = default;
    Stopwatch(const Stopwatch&) = default;
    Stopwatch& operator=(const Stopwatch&) = default;

    [[nodiscard]] static Stopwatch StartNew();

    // Clears what was measured and runs from now.
    void Restart();
    void Stop();
    // Stops and clears.
    void Reset();
    [[nodiscard]] uint64_t GetElapsedMilliseconds();

    [[nodiscard]] bool IsRunning() const { return !m_stopped; }
    [[nodiscard]] bool IsHighResolution() const { return m_highResolution; }

  protected:
    // For a clock other than the machine's: counts of the given frequency, read by ReadCounter.
    Stopwatch(uint64_t frequency, bool highResolution);
    [[nodiscard]] virtual uint64_t ReadCounter() const;

  private:
    void FoldRunningPart();

    uint64_t m_startCount = 0;
    uint64_t m_frequency = 0;
    uint64_t m_runningPart = 0;
    uint64_t m_accumulated = 0;
    bool m_stopped = true;
    bool m_highResolution = false;
};
