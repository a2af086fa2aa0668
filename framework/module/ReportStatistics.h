#pragma once
// The eight counters of a finished resolve, written by the modules into their
// report's statistics line and read back by the report window.
#include "foundation/text/KvString.h"

#include <cstdint>

struct ReportStatistics
{
    uint32_t BootTimeMs = 0;
    uint64_t DiskSpaceBytes = 0;
    uint64_t RamBytes = 0;
    uint32_t PrivacyCount = 0;
    uint32_t StabilityCount = 0;
    uint32_t UpdatesCount = 0;
    uint32_t OthersCount = 0;
    uint64_t MobileBytes = 0; // 2^64-1: none
};

// The text form: the eight fields in order, decimal, joined by "#" ("0#0#0#0#12#0#0#0").
KvString FormatReportStatistics(const ReportStatistics& statistics);
