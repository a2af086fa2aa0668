// The text form of the statistics record of a report, as the report window reads it back.
#include "framework/module/ReportStatistics.h"

#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ReportStatistics, TextFormOfRecords)
{
    ReportStatistics stability;
    stability.StabilityCount = 12;

    ReportStatistics everything;
    everything.BootTimeMs = 4294967295u;
    everything.DiskSpaceBytes = 1234567890123ull;
    everything.RamBytes = 2147483648ull;
    everything.PrivacyCount = 3;
    everything.StabilityCount = 4;
    everything.UpdatesCount = 5;
    everything.OthersCount = 6;
    everything.MobileBytes = std::numeric_limits<uint64_t>::max(); // none

    std::string text;
    for (const ReportStatistics& record : {ReportStatistics(), stability, everything})
        text += Utf8(FormatReportStatistics(record).GetString()) + "\n";
    EXPECT_TRUE(MatchesGolden(L"framework\\report-statistics.txt", text)) << text;
}
