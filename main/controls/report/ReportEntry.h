#pragma once
// One finished report as the report window keeps it: what it shows, which
// file the link opens, and the statistics its headline and the summary
// dialog's rows are chosen from.
#include "framework/module/ReportStatistics.h"

#include "foundation/text/KvString.h"

struct ReportEntry
{
    KvString title;
    KvString reportFilePath;
    KvString headline;
    ReportStatistics statistics;
    // Made from a report with child reports: it goes to the report dialog.
    bool summary = false;
};
