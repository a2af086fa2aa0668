#include "foundation/memory/LockedByteBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
const BYTE kDigits[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                        15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

std::vector<BYTE> Contents(LockedByteBuffer& buffer)
{
    const BYTE* data = buffer.DataAt(0);
    return data ? std::vector<BYTE>(data, data + buffer.GetLength()) : std::vector<BYTE>();
}

// A buffer of the given capacity holding the first count digits.
struct Filled
{
    Filled(DWORD capacity, DWORD count) : buffer(capacity) { buffer.Append(kDigits, count); }
    LockedByteBuffer buffer;
};
} // namespace

TEST(LockedByteBuffer, AppendAndAssignGrowToExactlyWhatIsNeeded)
{
    const struct
    {
        const char* what;
        DWORD capacity, held;
        bool assign;
        DWORD count, length, grownCapacity;
    } cases[] = {
        {"append 10 to 4 holding 2", 4, 2, false, 10, 12, 12},
        {"append inside the capacity", 20, 2, false, 10, 12, 20},
        {"assign 15 to 20 holding 10", 20, 10, true, 15, 15, 20},
        {"assign 30 to 20", 20, 10, true, 30, 30, 30},
        {"append to no block", 0, 0, false, 5, 5, 5},
    };
    for (const auto& c : cases)
    {
        Filled filled(c.capacity, c.held);
        LockedByteBuffer& buffer = filled.buffer;
        const DWORD done = c.assign ? buffer.Assign(kDigits + 10, c.count) : buffer.Append(kDigits + 10, c.count);
        EXPECT_EQ(done, c.count) << c.what;
        EXPECT_EQ(buffer.GetLength(), c.length) << c.what;
        EXPECT_EQ(buffer.GetCapacity(), c.grownCapacity) << c.what;
        std::vector<BYTE> expected;
        if (!c.assign)
            expected.assign(kDigits, kDigits + c.held);
        expected.insert(expected.end(), kDigits + 10, kDigits + 10 + c.count);
        EXPECT_EQ(Contents(buffer), expected) << c.what;
    }
    LockedByteBuffer buffer(4);
    EXPECT_EQ(buffer.Append(nullptr, 3), 0u);
    EXPECT_EQ(buffer.Append(kDigits, 0), 0u);
    EXPECT_EQ(buffer.GetLength(), 0u);
}

TEST(LockedByteBuffer, EraseMovesTheTailOnlyForARangeInside)
{
    Filled filled(7, 7);
    filled.buffer.Erase(3, 2);
    EXPECT_EQ(Contents(filled.buffer), (std::vector<BYTE>{0, 1, 5, 6}));
    filled.buffer.Erase(3, 2); // 2 + 3 is beyond the 4 bytes held
    filled.buffer.Erase(1, 4);
    EXPECT_EQ(Contents(filled.buffer), (std::vector<BYTE>{0, 1, 5, 6}));
    filled.buffer.Erase(2, 2);
    EXPECT_EQ(Contents(filled.buffer), (std::vector<BYTE>{0, 1}));
}

TEST(LockedByteBuffer, AllocateResetSetLengthAndFreeKeepTheirLimits)
{
    LockedByteBuffer buffer;
    EXPECT_FALSE(buffer.Allocate(0));
    ASSERT_TRUE(buffer.Allocate(8));
    buffer.Append(kDigits + 1, 3);
    BYTE* block = buffer.DataAt(0);
    EXPECT_FALSE(buffer.Allocate(16));
    EXPECT_EQ(buffer.DataAt(0), block);
    EXPECT_EQ(buffer.GetCapacity(), 8u);

    buffer.Reset();
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.GetCapacity(), 8u);
    buffer.SetLength(8);
    EXPECT_EQ(Contents(buffer), std::vector<BYTE>(8, 0)) << "reset zero-fills the block";
    buffer.SetLength(9);
    EXPECT_EQ(buffer.GetLength(), 8u);

    buffer.Free();
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(buffer.GetLength(), 0u);
    EXPECT_EQ(buffer.DataAt(0), nullptr);
    EXPECT_TRUE(buffer.Allocate(4));
}

TEST(LockedByteBuffer, TheOtherGenerationsNamesAreTheSameOperations)
{
    LockedByteBuffer buffer(2);
    buffer.Append(kDigits, 2);
    EXPECT_EQ(buffer.SetData(kDigits + 5, 3), 3u);
    EXPECT_EQ(buffer.GetData(1), buffer.DataAt(1));
    EXPECT_EQ(*buffer.GetData(1), 6);
}

TEST(LockedByteBuffer, AppendsFromSeveralThreadsAreNotLost)
{
    LockedByteBuffer buffer;
    constexpr int kThreads = 4, kAppends = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&buffer] {
            for (int i = 0; i < kAppends; ++i)
                buffer.Append(kDigits, 3);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(buffer.GetLength(), static_cast<DWORD>(kThreads * kAppends * 3));
}
