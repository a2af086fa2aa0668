// The size model of a freshly written hive and the deviation of a file from it.
#include "modules/hivetidy/engine/HiveSizeModel.h"

#include <gtest/gtest.h>

using namespace hivetidy;

// A key takes 80 bytes plus its name rounded up to eight: 9 characters give 80 + 16 = 96, and 255
// give 80 + 256 = 336. A named value takes 24 plus the same rounding, so 9 give 40, but a value
// without a name adds 0.
TEST(HiveSizeModel, CellsRoundTheirNamesAndDataUpToEightBytes)
{
    struct Case
    {
        size_t chars;
        uint32_t key;
        uint32_t value;
    };
    for (const Case& c : {Case{0, 80, 0}, Case{1, 88, 32}, Case{8, 88, 32}, Case{9, 96, 40}, Case{255, 336, 280}})
    {
        EXPECT_EQ(KeyCellBytes(c.chars), c.key) << c.chars;
        EXPECT_EQ(ValueCellBytes(c.chars), c.value) << c.chars;
    }
}

TEST(HiveSizeModel, SmallNumbersStayInTheValueCellAndOnlyLargeDataAddsBlocks)
{
    struct Case
    {
        const char* what;
        DWORD type;
        DWORD bytes;
        uint32_t dataSize;
        uint32_t bigItems;
    };
    // The expected sizes fit four bytes added to the data and the sum rounded up to eight: 5 + 4 =
    // 9 gives 16, and 4061 + 4 = 4065 gives 4072. Staying in the value cell depends on the type as
    // well as the size, as 4 bytes of binary and of multi-string show. The part of a block left
    // over in 8200 bytes adds no third item.
    const Case cases[] = {
        {"a DWORD sits in its value cell", REG_DWORD, 4, 0, 0},
        {"a big-endian DWORD too", REG_DWORD_BIG_ENDIAN, 4, 0, 0},
        {"a 4-byte binary too", REG_BINARY, 4, 0, 0},
        {"a 1-byte binary too", REG_BINARY, 1, 0, 0},
        {"a link has a cell of its own", REG_LINK, 2, 8, 0},
        {"a multi-string of 4 bytes too", REG_MULTI_SZ, 4, 8, 0},
        {"a DWORD of 8 bytes does not", REG_DWORD, 8, 16, 0},
        {"a binary of 5 bytes does not", REG_BINARY, 5, 16, 0},
        {"a text of one character", REG_SZ, 2, 8, 0},
        {"empty binary data has no cell", REG_BINARY, 0, 0, 0},
        {"empty text data has none either", REG_SZ, 0, 0, 0},
        {"4060 bytes still fit one block", REG_BINARY, 4060, 4064, 0},
        {"4061 bytes make a big value", REG_BINARY, 4061, 4072, 1},
        {"5000 bytes", REG_BINARY, 5000, 5008, 1},
        {"two blocks and a bit", REG_BINARY, 8200, 8208, 2},
    };
    for (const Case& c : cases)
    {
        // New statistics for each case, because AddValue adds to what is already there.
        KeyStatistics stats;
        AddValue(stats, 0, c.type, c.bytes);
        EXPECT_EQ(stats.valueCount, 1u) << c.what;
        EXPECT_EQ(stats.valueDataSize, c.dataSize) << c.what;
        EXPECT_EQ(stats.bigDataItems, c.bigItems) << c.what;
    }
}

TEST(HiveSizeModel, AllDataSizeAddsBinHeadersAndEndsOnAWholeBlock)
{
    // With no data the formula gives (0 - 0 + 128) x 32 = 4096, already a whole block, so rounding
    // adds nothing.
    KeyStatistics empty;
    EXPECT_EQ(EstimateAllDataSize(empty), 4096) << "128 bins of 32 bytes";

    KeyStatistics stats;
    stats.keyNameLen = 10000;
    stats.valueNameLen = 20000;
    stats.valueDataSize = 30000;
    stats.bigDataItems = 3;
    // S = 60000; S >> 12 = 14; (14 - 3 + 128) x 32 = 4448; 64448 rounds up to 65536.
    EXPECT_EQ(EstimateAllDataSize(stats), 65536);

    // More big items than blocks counts no negative bins, and sums beyond 32 bits do not wrap.
    KeyStatistics odd;
    odd.bigDataItems = 1000;
    odd.keyNameLen = odd.valueNameLen = odd.valueDataSize = 0xF0000000u;
    // The product is widened to 64 bits before multiplying. A sum kept in 32 bits would wrap from
    // 0x2D0000000 to 0xD0000000 and fail this check.
    EXPECT_GT(EstimateAllDataSize(odd), int64_t{0xF0000000u} * 3);
    EXPECT_EQ(EstimateAllDataSize(odd) % 4096, 0);
}

TEST(HiveSizeModel, DeviationCountsOnlyTheRoomAFileWastes)
{
    struct Case
    {
        const char* what;
        int64_t data;
        int64_t file;
        const char* text;
        int64_t contribution;
    };
    // The difference is divided by the larger of the two sizes: 2097152 / 8388608 is 25 % in both
    // directions. The contribution is in hundredths of a percent and stops at 0 when the data is
    // larger, so such a hive cannot offset another's waste. For 2 and 3, one third becomes 3333.
    const Case cases[] = {
        {"equal sizes", 8388608, 8388608, "+0.00%", 0},
        {"8 MiB file, 6 MiB data", 6291456, 8388608, "+25.00%", 2500},
        {"hundredths are cut, not rounded", 2, 3, "+33.33%", 3333},
        {"data above the file shows but adds nothing", 8388608, 6291456, "-25.00%", 0},
        {"a file of nothing but waste", 0, 4096, "+100.00%", 10000},
    };
    for (const Case& c : cases)
    {
        const Deviation deviation = CompareWithFile(c.data, c.file);
        EXPECT_EQ(FormatDifference(deviation), c.text) << c.what;
        EXPECT_EQ(deviation.contribution, c.contribution) << c.what;
    }
    // The ratio is data divided by file and, unlike the percentage, is rounded at its last digit:
    // 2 / 3 ends in 7.
    EXPECT_EQ(FormatRatio(8388608, 6291456), "1.333333");
    EXPECT_EQ(FormatRatio(2, 3), "0.666667");
}
