#pragma once
// What a hive's keys and values would take in a freshly written hive file,
// and how far the file on disk is from that. Pure arithmetic on the counters
// a tree walk gathers, so every rounding rule is tested on its own.
//
//   KeyStatistics stats;                 // filled by HiveWalker
//   stats.allDataSize = EstimateAllDataSize(stats);
//   Deviation d = CompareWithFile(stats.allDataSize, fileSize);
//   log "   Difference    = " + FormatDifference(d)
#include <windows.h>

#include <cstdint>
#include <string>

namespace hivetidy
{

// A data cell larger than this is split into blocks that each cost a further cell.
constexpr uint32_t kBigDataLimit = 4064;
constexpr uint32_t kHiveBlockBytes = 4096;
// Hundredths of a percent: 10000 is 100.00 %.
constexpr int64_t kFullDeviation = 10000;

// The counters of one hive (unsigned 32-bit, as the log shows them).
struct KeyStatistics
{
    uint32_t keyNoAccess = 0;
    uint32_t keyCount = 0;
    uint32_t keyNameLen = 0;
    uint32_t valueCount = 0;
    uint32_t valueNameLen = 0;
    uint32_t valueDataSize = 0;
    uint32_t bigDataItems = 0;
    uint32_t maxSecurity = 0;
    uint32_t depth = 1;
    uint32_t maxTreeDepth = 1;
    uint32_t allDataSize = 0;
};

// roundup8(name) + 80: the key cell with its fixed part.
[[nodiscard]] uint32_t KeyCellBytes(size_t nameChars);
// 0 for the default value, else roundup8(name) + 24.
[[nodiscard]] uint32_t ValueCellBytes(size_t nameChars);
// Whether the data lives in a cell of its own: more than 4 bytes, or a type
// other than REG_BINARY, REG_DWORD and REG_DWORD_BIG_ENDIAN (types 3 to 5:
// those of up to 4 bytes sit inside the value cell).
[[nodiscard]] bool HasDataCell(DWORD type, DWORD dataBytes);
// roundup8(d + 4), 0 for no data.
[[nodiscard]] uint32_t DataCellBytes(DWORD dataBytes);
// Counts one value into the record.
void AddValue(KeyStatistics& stats, size_t nameChars, DWORD type, DWORD dataBytes);
// S + ((S >> 12) - BigDataItems + 128) x 32 with S the three cell sums,
// rounded up to whole 4096-byte blocks; 64-bit so that no sum wraps.
[[nodiscard]] int64_t EstimateAllDataSize(const KeyStatistics& stats);

// A hive's distance from its estimate.
struct Deviation
{
    char sign = '+';          // '+' the file is larger, '-' the estimate is
    int64_t hundredths = 0;   // 0 to 10000, without sign
    int64_t contribution = 0; // what the hive adds to the total: the file's waste only
};
// fileBytes must be above 0. An estimate above the file shows with '-' but
// adds nothing: such a hive wastes no room, it only was estimated high.
[[nodiscard]] Deviation CompareWithFile(int64_t allDataBytes, int64_t fileBytes);
// "+25.00%" and the like, as the "Difference" line shows it.
[[nodiscard]] std::string FormatDifference(const Deviation& deviation);
// The file's size divided by the estimate, with six decimals.
[[nodiscard]] std::string FormatRatio(int64_t fileBytes, int64_t allDataBytes);

} // namespace hivetidy
