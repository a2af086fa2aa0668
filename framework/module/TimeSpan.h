#pragma once
// A signed duration in 100-nanosecond ticks, the FILETIME unit, so that the
// difference of two DateTime values is a TimeSpan without conversion.
//
//   const TimeSpan span(0, 25, 0, 0);      // days, hours, minutes, seconds, ...
//   span.TotalDays();                      // 1
//   span.Hours();                          // 1
//   span.Format(L"");                      // "01.01:00:00.000.000.0"
#include <cstdint>
#include <string>

class TimeSpan
{
  public:
    static constexpr int64_t kTicksPerMicrosecond = 10;
    static constexpr int64_t kTicksPerMillisecond = 10'000;
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerMinute = 600'000'000;
    static constexpr int64_t kTicksPerHour = 36'000'000'000;
    static constexpr int64_t kTicksPerDay = 864'000'000'000;

    explicit TimeSpan(int64_t ticks = 0) : m_count(ticks) {}
    TimeSpan(int64_t days, int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds = 0,
             int64_t microseconds = 0, int64_t ticks = 0);
    virtual ~TimeSpan() = default;
    TimeSpan(const TimeSpan&) = default;
    TimeSpan& operator=(const TimeSpan&) = default;

    static TimeSpan Zero() { return TimeSpan(0); }
    static TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }
    static TimeSpan MinValue() { return TimeSpan(INT64_MIN); }

    [[nodiscard]] int64_t GetCount() const { return m_count; }
    [[nodiscard]] int64_t Ticks() const { return m_count; }

    bool operator<(const TimeSpan& other) const { return m_count < other.m_count; }
    bool operator>(const TimeSpan& other) const { return m_count > other.m_count; }
    bool operator==(const TimeSpan& other) const { return m_count == other.m_count; }
    TimeSpan operator+(const TimeSpan& other) const { return TimeSpan(Wrap(m_count, other.m_count, false)); }
    TimeSpan operator-(const TimeSpan& other) const { return TimeSpan(Wrap(m_count, other.m_count, true)); }
    // Through a real number, truncated toward zero.
    TimeSpan operator*(double factor) const;
    TimeSpan operator/(double divisor) const;

    // Whole units, truncated toward zero.
    [[nodiscard]] int64_t TotalMicroseconds() const { return m_count / kTicksPerMicrosecond; }
    [[nodiscard]] int64_t TotalMilliseconds() const { return m_count / kTicksPerMillisecond; }
    [[nodiscard]] int64_t TotalSeconds() const { return m_count / kTicksPerSecond; }
    [[nodiscard]] int64_t TotalMinutes() const { return m_count / kTicksPerMinute; }
    [[nodiscard]] int64_t TotalHours() const { return m_count / kTicksPerHour; }
    [[nodiscard]] int64_t TotalDays() const { return m_count / kTicksPerDay; }

    // The unit within the next larger one, signed like the span.
    [[nodiscard]] int TicksPart() const { return static_cast<int>(m_count % kTicksPerMicrosecond); }
    [[nodiscard]] int Microseconds() const
    {
        return static_cast<int>(m_count % kTicksPerMillisecond / kTicksPerMicrosecond);
    }
    [[nodiscard]] int Milliseconds() const
    {
        return static_cast<int>(m_count % kTicksPerSecond / kTicksPerMillisecond);
    }
    [[nodiscard]] int Seconds() const { return static_cast<int>(m_count % kTicksPerMinute / kTicksPerSecond); }
    [[nodiscard]] int Minutes() const { return static_cast<int>(m_count % kTicksPerHour / kTicksPerMinute); }
    [[nodiscard]] int Hours() const { return static_cast<int>(m_count % kTicksPerDay / kTicksPerHour); }

    // Empty pattern: "[-][DD.]hh:mm:ss.fff.uuu.t"; otherwise the letters D, h,
    // m, s, f, u, t of the pattern stand for the absolute parts (see DateTimeText.h).
    [[nodiscard]] std::wstring Format(const std::wstring& pattern) const;

  private:
    // Two's-complement wrap-around, as the 64-bit count does on the machine.
    static int64_t Wrap(int64_t a, int64_t b, bool subtract)
    {
        const uint64_t ua = static_cast<uint64_t>(a);
        const uint64_t ub = static_cast<uint64_t>(b);
        return static_cast<int64_t>(subtract ? ua - ub : ua + ub);
    }

    int64_t m_count;
};
