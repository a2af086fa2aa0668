/*
 * Builds, scales and prints durations held as one signed count of 100-nanosecond ticks.
 */
#include "framework/module/TimeSpan.h"

#include "framework/module/DateTimeText.h"

#include <cstdlib>
#include <cwchar>

namespace
{
// The values passed in are already divided or reduced parts of the count, so negating them cannot
// overflow, even for the smallest span.
long long Absolute(long long value)
{
    return value < 0 ? -value : value;
}
} // namespace

// Parts beyond their usual range simply carry over: 25 hours become 900,000,000,000 ticks, read
// back as 1 day and 1 hour.
TimeSpan::TimeSpan(int64_t days, int64_t hours, int64_t minutes, int64_t seconds, int64_t milliseconds,
                   int64_t microseconds, int64_t ticks)
    : m_count(((((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds) * 1000 * 10 +
              microseconds * 10 + ticks)
{
}

// A double holds whole numbers exactly up to 2^53, so spans beyond about 28 years may lose their
// last ticks.
TimeSpan TimeSpan::operator*(double factor) const
{
    return TimeSpan(static_cast<int64_t>(static_cast<double>(m_count) * factor));
}

TimeSpan TimeSpan::operator/(double divisor) const
{
    return TimeSpan(static_cast<int64_t>(static_cast<double>(m_count) / divisor));
}

std::wstring TimeSpan::Format(const std::wstring& pattern) const
{
    // The order must match the letters "Dhmsfut", which pick the parts by position.
    const std::vector<long long> parts = {Absolute(TotalDays()), Absolute(Hours()),        Absolute(Minutes()),
                                          Absolute(Seconds()),   Absolute(Milliseconds()), Absolute(Microseconds()),
                                          Absolute(TicksPart())};
    if (!pattern.empty())
        return FormatTimePattern(pattern, L"Dhmsfut", parts);
    // The longest text has 28 characters, with a sign and the 8-digit day count 10675199.
    wchar_t text[64] = {};
    // The sign stands in front of the whole text, also for a span under a day,
    // which has no day prefix to carry it.
    const wchar_t* sign = m_count < 0 ? L"-" : L"";
    if (parts[0] != 0)
        swprintf(text, 64, L"%ls%02lld.%02lld:%02lld:%02lld.%03lld.%03lld.%01lld", sign, parts[0], parts[1], parts[2],
                 parts[3], parts[4], parts[5], parts[6]);
    else
        swprintf(text, 64, L"%ls%02lld:%02lld:%02lld.%03lld.%03lld.%01lld", sign, parts[1], parts[2], parts[3],
                 parts[4], parts[5], parts[6]);
    return text;
}
