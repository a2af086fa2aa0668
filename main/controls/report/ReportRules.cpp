/*
 * Turns a report's '#'-separated figures into a ReportStatistics and answers questions about the
 * result. ReadReportStatistics fills eight fields by position; the other functions test them for
 * emptiness, add them up or pick a headline key from them. No state is kept between calls.
 */
#include "main/controls/report/ReportRules.h"

#include <algorithm>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr size_t kValueCount = 8;

// Runs of '#' count as one separator and empty fields take no position: "#5##7" gives "5" and "7".
// Reading stops after eight tokens.
std::vector<std::wstring> Tokens(const wchar_t* text)
{
    std::vector<std::wstring> tokens;
    std::wstring token;
    for (const wchar_t* at = text; *at != L'\0' && tokens.size() < kValueCount; ++at)
    {
        // The explicit clear is needed because a moved-from string has no specified content.
        if (*at != L'#')
            token += *at;
        else if (!token.empty())
            tokens.push_back(std::move(token)), token.clear();
    }
    // The last figure needs no closing '#'.
    if (!token.empty() && tokens.size() < kValueCount)
        tokens.push_back(token);
    return tokens;
}

// Unsigned reads, so that every value the writer can produce (up to 2^64 - 1,
// the mobile value's "none") comes back unchanged instead of saturating.
uint64_t To64(const std::wstring& token)
{
    // Text that does not start with a number reads as 0.
    return static_cast<uint64_t>(std::wcstoull(token.c_str(), nullptr, 10));
}

// A figure too large for 32 bits keeps the largest one instead of wrapping to
// an arbitrary value (or to zero, which would drop the report).
uint32_t To32(const std::wstring& token)
{
    return static_cast<uint32_t>(std::min<uint64_t>(To64(token), std::numeric_limits<uint32_t>::max()));
}
} // namespace

ReportStatistics ReadReportStatistics(const wchar_t* text)
{
    ReportStatistics statistics;
    if (text == nullptr)
        return statistics;
    const std::vector<std::wstring> tokens = Tokens(text);
    // Missing trailing figures read as zero: "1200#500" sets BootTimeMs to 1200, DiskSpaceBytes to
    // 500 and the other six to 0.
    const auto token = [&](size_t index) { return index < tokens.size() ? tokens[index] : std::wstring(L"0"); };
    statistics.BootTimeMs = To32(token(0));
    statistics.DiskSpaceBytes = To64(token(1));
    statistics.RamBytes = To64(token(2));
    statistics.PrivacyCount = To32(token(3));
    statistics.StabilityCount = To32(token(4));
    statistics.UpdatesCount = To32(token(5));
    statistics.OthersCount = To32(token(6));
    statistics.MobileBytes = To64(token(7));
    return statistics;
}

bool IsEmptyStatistics(const ReportStatistics& s)
{
    return s.BootTimeMs == 0 && s.DiskSpaceBytes == 0 && s.RamBytes == 0 && s.PrivacyCount == 0 &&
           s.StabilityCount == 0 && s.UpdatesCount == 0 && s.OthersCount == 0 && s.MobileBytes == 0;
}

void AddReportStatistics(ReportStatistics& sum, const ReportStatistics& add)
{
    // Unsigned arithmetic: each value wraps at its own width.
    sum.BootTimeMs += add.BootTimeMs;
    sum.DiskSpaceBytes += add.DiskSpaceBytes;
    sum.RamBytes += add.RamBytes;
    sum.PrivacyCount += add.PrivacyCount;
    sum.StabilityCount += add.StabilityCount;
    sum.UpdatesCount += add.UpdatesCount;
    sum.OthersCount += add.OthersCount;
    sum.MobileBytes += add.MobileBytes;
}

// The order of the tests is the priority: with both DiskSpaceBytes and PrivacyCount above zero,
// the disk space headline wins. RamBytes and OthersCount have no headline, so a report with only
// those gets the default. The result is a string literal, which the caller must not free.
const wchar_t* ReportHeadlineKey(const ReportStatistics& s)
{
    if (s.BootTimeMs > 0)
        return L"IDS_REPORTCTRL_HEADLINE_BOOTTIME";
    if (s.DiskSpaceBytes > 0)
        return L"IDS_REPORTCTRL_HEADLINE_DISKSPACE";
    if (s.PrivacyCount > 0)
        return L"IDS_REPORTCTRL_HEADLINE_PRIVACY";
    if (s.StabilityCount > 0)
        return L"IDS_REPORTCTRL_HEADLINE_STABILITY";
    if (s.UpdatesCount > 0)
        return L"IDS_REPORTCTRL_HEADLINE_UPDATES";
    if (s.MobileBytes > 0)
        return L"IDS_REPORTCTRL_HEADLINE_MOBILE";
    return L"IDS_REPORTCTRL_HEADLINE_DEFAULT";
}
