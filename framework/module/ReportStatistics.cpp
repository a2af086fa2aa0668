#include "framework/module/ReportStatistics.h"

#include <string>

KvString FormatReportStatistics(const ReportStatistics& statistics)
{
    // Decimal digits of each field, as "%u" and "%I64u" would write them, without
    // depending on the C run-time's 64-bit conversions.
    const std::wstring text =
        std::to_wstring(statistics.BootTimeMs) + L'#' + std::to_wstring(statistics.DiskSpaceBytes) + L'#' +
        std::to_wstring(statistics.RamBytes) + L'#' + std::to_wstring(statistics.PrivacyCount) + L'#' +
        std::to_wstring(statistics.StabilityCount) + L'#' + std::to_wstring(statistics.UpdatesCount) + L'#' +
        std::to_wstring(statistics.OthersCount) + L'#' + std::to_wstring(statistics.MobileBytes);
    return KvString(text.c_str());
}
