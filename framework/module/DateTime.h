#pragma once
// A point in time: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC (the
// FILETIME scale), always UTC. A "local" argument converts on the way in or
// out only.
//
//   const DateTime start = DateTime::Now();
//   ...
//   const TimeSpan took = DateTime::Now() - start;
//   start.Format(L"", false);              // "2016-11-02_10:22:33.123.456.7"
//   start.Format(L"DD.MM.YYYY hh:mm", true);
//   DateTime parsed;
//   DateTime::Parse(L"2016-11-02_10-22-33.123", false, parsed);
#include "framework/module/TimeSpan.h"

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>

class DateTime
{
  public:
    static constexpr uint64_t kUnixEpoch = 116'444'736'000'000'000ull;
    static constexpr int64_t kEpochOffsetSeconds = 11'644'473'600ll;

    DateTime() = default;
    explicit DateTime(uint64_t ticks) : m_value(ticks) {}
    DateTime(const FILETIME& time, bool local) : m_value(MakeValue(time, local)) {}
    DateTime(const SYSTEMTIME& time, bool local) : m_value(MakeValue(time, local)) {}
    DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond,
             int tick);
    static DateTime FromUnixTime(__time64_t seconds);
    virtual ~DateTime() = default;
    DateTime(const DateTime&) = default;
    DateTime& operator=(const DateTime&) = default;

    // 0 when the time does not convert.
    static uint64_t MakeValue(const FILETIME& time, bool local);
    static uint64_t MakeValue(const SYSTEMTIME& time, bool local);
    static uint64_t MakeValue(int year, int month, int day, int hour, int minute, int second, int millisecond,
                              int microsecond, int tick, bool local);

    static DateTime Now();
    static DateTime Zero() { return DateTime(); }
    // The range that converts safely to 32-bit seconds in every time zone.
    static DateTime MinUnixDate();
    static DateTime MaxUnixDate();

    bool operator<(const DateTime& other) const { return m_value < other.m_value; }
    bool operator<=(const DateTime& other) const { return m_value <= other.m_value; }
    bool operator>(const DateTime& other) const { return m_value > other.m_value; }
    bool operator>=(const DateTime& other) const { return m_value >= other.m_value; }
    bool operator==(const DateTime& other) const { return m_value == other.m_value; }
    bool operator!=(const DateTime& other) const { return m_value != other.m_value; }
    TimeSpan operator-(const DateTime& other) const { return TimeSpan(static_cast<int64_t>(m_value - other.m_value)); }
    DateTime operator+(const TimeSpan& span) const { return DateTime(m_value + static_cast<uint64_t>(span.Ticks())); }
    DateTime operator-(const TimeSpan& span) const { return DateTime(m_value - static_cast<uint64_t>(span.Ticks())); }

    [[nodiscard]] uint64_t Ticks() const { return m_value; }
    [[nodiscard]] FILETIME ToFileTime(bool local) const;
    [[nodiscard]] SYSTEMTIME ToSystemTime(bool local) const;
    // Seconds since 1970; 0 for the epoch and every earlier time.
    [[nodiscard]] __time64_t ToUnixTime() const;

    // Empty pattern: "%04d-%02d-%02d_%02d:%02d:%02d.%03d.%03d.%01d"; otherwise
    // the letters of DateTimeText.h.
    [[nodiscard]] std::wstring Format(const std::wstring& pattern, bool local) const;
    // "YYYY-MM-DD_hh-mm[-ss[.fff[.uuu[.t]]]]": year, month, day, hour and minute
    // are needed. The default Format's ":" does not parse. False leaves the
    // value 0.
    static bool Parse(const std::wstring& text, bool local, DateTime& result);

  private:
    uint64_t m_value = 0;
};
