#include "framework/module/ReportStatistics.h"

KvString FormatReportStatistics(const ReportStatistics& statistics)
{
    KvString text;
    text.Format(L"%u#%I64u#%I64u#%u#%u#%u#%u#%I64u", statistics.BootTimeMs, statistics.DiskSpaceBytes,
                statistics.RamBytes, statistics.PrivacyCount, statistics.StabilityCount, statistics.UpdatesCount,
                statistics.OthersCount, statistics.MobileBytes);
    return text;
}
