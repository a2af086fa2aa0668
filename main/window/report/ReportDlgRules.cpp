/*
 * Turns a report's statistics into the dialog's rows and computes its height, without touching a
 * window. ReportDialogRows adds a row for each value above zero that it checks, in the order of
 * its calls. The height function builds on the rows block, which the dialog also uses for the
 * icon's height, so both agree.
 */
#include "main/window/report/ReportDlgRules.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr RECT kDiskSpacePart{657, 883, 719, 945};

ReportDialogRow Row(const wchar_t* line, const wchar_t* headline, const wchar_t* part, RECT defaultPart,
                    ReportDialogRow::Value kind)
{
    return ReportDialogRow{line, headline, part, nullptr, defaultPart, kind, 0.0, 0, 0, false};
}
} // namespace

std::vector<ReportDialogRow> ReportDialogRows(const ReportStatistics& s)
{
    using Value = ReportDialogRow::Value;
    std::vector<ReportDialogRow> rows;
    if (s.BootTimeMs > 0)
    {
        ReportDialogRow row = Row(L"IDS_REPORT_BOOTTIME_LINE", L"IDS_REPORT_BOOTTIME_HEADLINE", L"REPORTDLG_BOOTTIME",
                                  RECT{587, 883, 655, 945}, Value::Seconds);
        // Milliseconds to seconds as a double: 45500 becomes 45.5.
        row.seconds = s.BootTimeMs / 1000.0;
        rows.push_back(row);
    }
    const auto size = [&](uint64_t value, const wchar_t* line, const wchar_t* headline, const wchar_t* part,
                          RECT defaultPart) {
        if (value == 0)
            return;
        ReportDialogRow row = Row(line, headline, part, defaultPart, Value::Size);
        row.size = value;
        rows.push_back(row);
    };
    const auto count = [&](uint32_t value, const wchar_t* line, const wchar_t* headline, const wchar_t* part,
                           RECT defaultPart) {
        if (value == 0)
            return;
        ReportDialogRow row = Row(line, headline, part, defaultPart, Value::Count);
        row.count = value;
        rows.push_back(row);
    };
    size(s.DiskSpaceBytes, L"IDS_REPORT_DISKSPACE_LINE", L"IDS_REPORT_DISKSPACE_HEADLINE", L"REPORTDLG_DISKSPACE",
         kDiskSpacePart);
    size(s.RamBytes, L"IDS_REPORT_RAM_LINE", L"IDS_REPORT_RAM_HEADLINE", L"REPORTDLG_RAM", RECT{725, 883, 785, 943});
    count(s.PrivacyCount, L"IDS_REPORT_PRIVACY_LINE", L"IDS_REPORT_PRIVACY_HEADLINE", L"REPORTDLG_PRIVACY",
          RECT{796, 883, 852, 944});
    count(s.StabilityCount, L"IDS_REPORT_STABILITY_LINE", L"IDS_REPORT_STABILITY_HEADLINE", L"REPORTDLG_STABILITY",
          RECT{860, 883, 920, 943});
    count(s.OthersCount, L"IDS_REPORT_OTHERS_LINE", L"IDS_REPORT_OTHERS_HEADLINE", L"REPORTDLG_OTHERS",
          RECT{931, 885, 991, 944});
    size(s.MobileBytes, L"IDS_REPORT_MOBILE_LINE", L"IDS_REPORT_MOBILE_HEADLINE", L"REPORTDLG_MOBILE", kDiskSpacePart);
    // The size call above has just added the mobile row, since it skips only zero; so back() is
    // that row and not an earlier one.
    if (s.MobileBytes > 0)
    {
        rows.back().fallbackPartKey = L"REPORTDLG_DISKSPACE";
        rows.back().emptyLine = s.MobileBytes == std::numeric_limits<uint64_t>::max();
    }
    return rows;
}

int ReportDialogRowsBlock(const ReportDialogMetrics& m)
{
    // Three rows of 75 make 225 and beat an icon of 165; a single row of 75 loses to it, and the
    // block is 165 high.
    const unsigned rows = static_cast<unsigned>(m.rowHeight) * static_cast<unsigned>(m.rowCount);
    return static_cast<int>(std::max(static_cast<unsigned>(m.iconHeight), rows));
}

int ReportDialogHeight(const ReportDialogMetrics& m)
{
    // With the dialog's defaults and three rows that outweigh the icon this is 225 + 66 + 40 + 20
    // + 20 = 371, plus the headline line and the taller of check box image and label.
    return ReportDialogRowsBlock(m) + m.footerHeight + m.marginTop + m.headlineLineHeight + m.marginHorizontal +
           2 * m.marginBottom + std::max(m.checkBoxImageHeight, m.checkLabelLineHeight);
}
