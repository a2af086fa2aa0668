#pragma once
// The report dialog's rules, free of windows: which rows a summary gets, in
// which order, with which texts and images, and how high the dialog is.
#include "framework/module/ReportStatistics.h"

#include <windows.h>

#include <cstdint>
#include <vector>

struct ReportDialogRow
{
    enum class Value
    {
        Seconds, // a double
        Size,    // a size text
        Count    // an unsigned number
    };

    const wchar_t* lineKey;
    const wchar_t* headlineKey;
    const wchar_t* partKey;
    // The mobile row's image defaults to whatever the disk space row's key gives.
    const wchar_t* fallbackPartKey;
    RECT defaultPart;
    Value kind;
    double seconds;
    uint64_t size;
    uint32_t count;
    // The mobile value 2^64 - 1 means "none": its row keeps an empty line.
    bool emptyLine;
};

// One row per value above zero, in the fixed order boot time, disk space,
// memory, privacy, stability, other items, mobile; updates never get a row.
std::vector<ReportDialogRow> ReportDialogRows(const ReportStatistics& statistics);

struct ReportDialogMetrics
{
    int iconHeight;
    int rowHeight;
    int rowCount;
    int footerHeight;
    int marginTop;
    int headlineLineHeight;
    int marginHorizontal;
    int marginBottom;
    int checkBoxImageHeight;
    int checkLabelLineHeight;
};

// The rows block: the larger of the big icon and the rows (compared unsigned).
int ReportDialogRowsBlock(const ReportDialogMetrics& m);
// Rows block, footer, top margin, headline line, gap below it, twice the bottom
// margin and the check box row.
int ReportDialogHeight(const ReportDialogMetrics& m);
