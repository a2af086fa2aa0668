/*
 * Turns the counters of a tree walk into an estimated hive file size and compares that with the
 * real file. AddValue gathers value and data cells one value at a time, EstimateAllDataSize adds
 * the overhead once the walk is done, and CompareWithFile and the two formatters work on the
 * result. Nothing is kept between calls.
 */
#include "modules/hivetidy/engine/HiveSizeModel.h"

#include <cstdio>

namespace hivetidy
{
namespace
{
constexpr uint32_t kKeyCellFixed = 80;
constexpr uint32_t kValueCellFixed = 24;
constexpr uint32_t kDataCellHeader = 4;
constexpr uint32_t kBigDataCellSlack = 32;
constexpr uint32_t kInlineDataBytes = 4;
constexpr int64_t kBinHeaders = 128;
constexpr int64_t kPerBlockBytes = 32;

// Adding 7 and clearing the low three bits takes 9 to 16 and leaves 16 alone. The 64-bit parameter
// keeps the addition from wrapping.
uint32_t RoundUp8(uint64_t value)
{
    return static_cast<uint32_t>((value + 7) & ~static_cast<uint64_t>(7));
}
} // namespace

uint32_t KeyCellBytes(size_t nameChars)
{
    return RoundUp8(nameChars) + kKeyCellFixed;
}

uint32_t ValueCellBytes(size_t nameChars)
{
    return nameChars == 0 ? 0 : RoundUp8(nameChars) + kValueCellFixed;
}

// A REG_DWORD of 4 bytes has no cell, while a REG_SZ of 2 bytes has one of 8.
bool HasDataCell(DWORD type, DWORD dataBytes)
{
    const bool inlineType = type == REG_BINARY || type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN;
    return dataBytes > kInlineDataBytes || !inlineType;
}

uint32_t DataCellBytes(DWORD dataBytes)
{
    return dataBytes == 0 ? 0 : RoundUp8(static_cast<uint64_t>(dataBytes) + kDataCellHeader);
}

void AddValue(KeyStatistics& stats, size_t nameChars, DWORD type, DWORD dataBytes)
{
    ++stats.valueCount;
    stats.valueNameLen += ValueCellBytes(nameChars);
    if (!HasDataCell(type, dataBytes))
        return;
    const uint32_t cell = DataCellBytes(dataBytes);
    stats.valueDataSize += cell;
    // The limit applies to the rounded cell, not the data: 4060 bytes make a cell of 4064 and add
    // nothing, 4061 make 4072 and add (4072 + 32) >> 12 = 1.
    if (cell > kBigDataLimit)
        stats.bigDataItems += (cell + kBigDataCellSlack) >> 12;
}

int64_t EstimateAllDataSize(const KeyStatistics& stats)
{
    // The cast on the first term makes the whole sum 64-bit. A sum of 10000 gives 2 + 128 = 130
    // blocks, 4160 bytes more, and 14160 rounds up to 16384.
    const int64_t sum = static_cast<int64_t>(stats.valueNameLen) + stats.valueDataSize + stats.keyNameLen;
    int64_t blocks = (sum >> 12) - static_cast<int64_t>(stats.bigDataItems) + kBinHeaders;
    // Without this floor, many big data items would take bytes off the sum.
    if (blocks < 0)
        blocks = 0;
    const int64_t size = sum + blocks * kPerBlockBytes;
    return (size + kHiveBlockBytes - 1) / kHiveBlockBytes * kHiveBlockBytes;
}

// Dividing by the larger of the two sizes keeps the figure within 10000. An estimate of 7500
// against a file of 10000 gives +25.00%; 12000 against 9000 gives -25.00% and contributes 0.
Deviation CompareWithFile(int64_t allDataBytes, int64_t fileBytes)
{
    Deviation deviation;
    if (allDataBytes > fileBytes)
    {
        deviation.sign = '-';
        deviation.hundredths = (allDataBytes - fileBytes) * kFullDeviation / allDataBytes;
        return deviation;
    }
    deviation.hundredths = fileBytes > 0 ? (fileBytes - allDataBytes) * kFullDeviation / fileBytes : 0;
    deviation.contribution = deviation.hundredths;
    return deviation;
}

std::string FormatDifference(const Deviation& deviation)
{
    char text[32] = {};
    // The two-digit remainder keeps its leading zero, so 1205 shows as 12.05.
    snprintf(text, sizeof(text), "%c%d.%02d%%", deviation.sign, static_cast<int>(deviation.hundredths / 100),
             static_cast<int>(deviation.hundredths % 100));
    return text;
}

std::string FormatRatio(int64_t fileBytes, int64_t allDataBytes)
{
    char text[48] = {};
    // An estimate of 0 gives a ratio of 0 instead of a division by zero.
    const double ratio = allDataBytes > 0 ? static_cast<double>(fileBytes) / static_cast<double>(allDataBytes) : 0.0;
    snprintf(text, sizeof(text), "%.6f", ratio);
    return text;
}

} // namespace hivetidy
