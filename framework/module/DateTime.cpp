/*
 * Converts between one count of 100-nanosecond ticks in UTC and Windows time structures, Unix
 * seconds and text. Calendar fields, typed or parsed, go through the MakeValue overloads in turn:
 * fields to SYSTEMTIME, to FILETIME, to the count. Output runs the other way, Format through
 * ToSystemTime and that through ToFileTime. Local time is converted only at the FILETIME step, and
 * a failed conversion yields 0 or a zeroed structure, so callers test for zero.
 */
#include "framework/module/DateTime.h"

#include "framework/module/DateTimeText.h"

#include <cwchar>
#include <vector>

namespace
{
uint64_t FromFileTime(const FILETIME& time)
{
    // The cast must come before the shift: dwHighDateTime has 32 bits, and shifting a 32-bit value
    // by 32 is undefined.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTimeValue(uint64_t value)
{
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

// Accepts plain digits only, so a sign or a space fails. On a bad character value keeps the digits
// read so far ("12x" leaves 12), so use it only after true.
bool ReadNumber(const std::wstring& text, int& value)
{
    // Nine digits reach at most 999999999, which fits an int; a tenth could overflow the sum
    // below.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + (c - L'0');
    }
    return true;
}
} // namespace

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond,
                   int tick)
    : m_value(MakeValue(year, month, day, hour, minute, second, millisecond, microsecond, tick, false))
{
}

DateTime DateTime::FromUnixTime(__time64_t seconds)
{
    // The offset is added while the number is still signed, so times before 1970 work back to
    // 1601. For 0 seconds the result is kUnixEpoch.
    return DateTime(static_cast<uint64_t>((seconds + kEpochOffsetSeconds) * TimeSpan::kTicksPerSecond));
}

uint64_t DateTime::MakeValue(const FILETIME& time, bool local)
{
    if (!local)
        return FromFileTime(time);
    FILETIME utc{};
    return LocalFileTimeToFileTime(&time, &utc) ? FromFileTime(utc) : 0;
}

uint64_t DateTime::MakeValue(const SYSTEMTIME& time, bool local)
{
    FILETIME file{};
    if (!SystemTimeToFileTime(&time, &file))
        return 0;
    return MakeValue(file, local);
}

uint64_t DateTime::MakeValue(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             int microsecond, int tick, bool local)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(millisecond);
    const uint64_t value = MakeValue(time, local);
    // SYSTEMTIME ends at milliseconds, so the finer parts are added afterwards: 456 microseconds
    // and 7 ticks add 4567. A failed 0 stays 0, or those parts would make it look like a valid
    // time.
    return value == 0 ? 0 : value + static_cast<uint64_t>(microsecond) * 10 + static_cast<uint64_t>(tick);
}

DateTime DateTime::Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return DateTime(FromFileTime(now));
}

DateTime DateTime::MinUnixDate()
{
    return DateTime(1970, 1, 1, 0, 0, 0, 0, 0, 0) + TimeSpan(1, 0, 0, 0);
}

DateTime DateTime::MaxUnixDate()
{
    // 03:14:07 on this day is second 2147483647, the largest signed 32-bit value; the day taken
    // off leaves room for any zone offset.
    return DateTime(2038, 1, 19, 3, 14, 7, 0, 0, 0) - TimeSpan(1, 0, 0, 0);
}

FILETIME DateTime::ToFileTime(bool local) const
{
    const FILETIME utc = ToFileTimeValue(m_value);
    if (!local)
        return utc;
    FILETIME converted{};
    return FileTimeToLocalFileTime(&utc, &converted) ? converted : FILETIME{};
}

SYSTEMTIME DateTime::ToSystemTime(bool local) const
{
    const FILETIME file = ToFileTime(local);
    SYSTEMTIME time{};
    if (!FileTimeToSystemTime(&file, &time))
        return SYSTEMTIME{};
    return time;
}

__time64_t DateTime::ToUnixTime() const
{
    // The subtraction below is unsigned and would wrap to a huge number for an earlier time.
    if (m_value <= kUnixEpoch)
        return 0;
    return static_cast<__time64_t>((m_value - kUnixEpoch) / TimeSpan::kTicksPerSecond);
}

std::wstring DateTime::Format(const std::wstring& pattern, bool local) const
{
    const SYSTEMTIME time = ToSystemTime(local);
    // These digits come from the count because SYSTEMTIME has dropped them. A count ending in
    // 1234567 gives millisecond 123, microsecond 456 and tick 7.
    const long long microsecond = static_cast<long long>(m_value / 10 % 1000);
    const long long tick = static_cast<long long>(m_value % 10);
    // The letters and the values are matched by position, so both lists must change together.
    if (!pattern.empty())
        return FormatTimePattern(pattern, L"DMYhmsfut",
                                 {time.wDay, time.wMonth, time.wYear, time.wHour, time.wMinute, time.wSecond,
                                  time.wMilliseconds, microsecond, tick});
    wchar_t text[64] = {};
    swprintf(text, 64, L"%04d-%02d-%02d_%02d:%02d:%02d.%03d.%03lld.%01lld", time.wYear, time.wMonth, time.wDay,
             time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, microsecond, tick);
    return text;
}

bool DateTime::Parse(const std::wstring& text, bool local, DateTime& result)
{
    result = DateTime();
    const std::vector<std::wstring> halves = SplitText(text, L'_');
    if (halves.size() < 2)
        return false;
    const std::vector<std::wstring> date = SplitText(halves[0], L'-');
    const std::vector<std::wstring> clock = SplitText(halves[1], L'-');
    int parts[9] = {};
    if (date.size() != 3 || clock.size() < 2 || !ReadNumber(date[0], parts[0]) || !ReadNumber(date[1], parts[1]) ||
        !ReadNumber(date[2], parts[2]) || !ReadNumber(clock[0], parts[3]) || !ReadNumber(clock[1], parts[4]))
        return false;
    if (clock.size() > 2)
    {
        const std::vector<std::wstring> seconds = SplitText(clock[2], L'.');
        // Pieces fill parts[5] to parts[8]: second, millisecond, microsecond, tick. Each is read
        // as a whole number, so "33.5" means 5 milliseconds; pieces after the fourth are ignored,
        // and missing ones stay 0.
        for (size_t i = 0; i < seconds.size() && i < 4; ++i)
            if (!ReadNumber(seconds[i], parts[5 + i]))
                return false;
    }
    // A date the calendar does not have (month 13) is no time at all, not 1601.
    const uint64_t value =
        MakeValue(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6], parts[7], parts[8], local);
    if (value == 0)
        return false;
    result = DateTime(value);
    return true;
}
