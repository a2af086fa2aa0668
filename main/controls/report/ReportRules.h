#pragma once
// The report window's rules, free of windows: reading the text form of the
// statistics a module wrote, adding a summary's children together, and the
// headline a report gets.
#include "framework/module/ReportStatistics.h"

// "#"-separated values in the fixed order; empty tokens between separators are
// skipped, reading stops at the end, missing or non-numeric tokens give 0,
// a 32-bit value too large for its width gives its largest value, and tokens
// after the eighth are ignored. A null text gives all zero.
ReportStatistics ReadReportStatistics(const wchar_t* text);

[[nodiscard]] bool IsEmptyStatistics(const ReportStatistics& statistics);

// Adds each value to the same one of sum; every value wraps at its own width.
void AddReportStatistics(ReportStatistics& sum, const ReportStatistics& add);

// The Texts.ini key of the headline: the first of boot time, disk space,
// privacy, stability, updates and mobile that is above zero, else the default
// one (memory and other items never choose one).
const wchar_t* ReportHeadlineKey(const ReportStatistics& statistics);
