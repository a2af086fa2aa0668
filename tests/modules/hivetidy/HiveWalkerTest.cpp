// The tree walk: its stack guard (a tree deeper than the stack left allows is
// walked as deep as it allows, never into an overflow) and what it counts.
#include "modules/hivetidy/engine/HiveWalker.h"
#include "modules/hivetidy/engine/HiveSizeModel.h"

#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

using namespace hivetidy;

namespace
{
constexpr int kDepth = 300;
// Room for a few dozen levels only: the walk must stop well before the tree's end.
constexpr size_t kRoomForTheWalk = 16384;

size_t StackLeft()
{
    MEMORY_BASIC_INFORMATION info{};
    const int local = 0;
    VirtualQuery(&local, &info, sizeof(info));
    return reinterpret_cast<uintptr_t>(&local) - reinterpret_cast<uintptr_t>(info.AllocationBase);
}

uint32_t Walk(const std::wstring& path, size_t reserve, KeyStatistics& stats)
{
    const std::atomic<bool> abort{false};
    std::atomic<int> counter{0};
    HiveWalker walker(stats, abort, counter, reserve);
    return walker.WalkRoot(HKEY_CURRENT_USER, path);
}
} // namespace

TEST(HiveWalker, ADeepTreeStopsWhereTheStackEndsNotInAnOverflow)
{
    const TestSupport::RegistrySandbox sandbox;
    std::wstring deep = L"Deep";
    for (int level = 1; level < kDepth; ++level)
        deep += L"\\k";
    ASSERT_TRUE(sandbox.CreateKey(deep));

    KeyStatistics whole;
    EXPECT_EQ(Walk(sandbox.Below(L"Deep"), kStackReserveBytes, whole), static_cast<uint32_t>(kDepth));
    EXPECT_EQ(whole.maxTreeDepth, static_cast<uint32_t>(kDepth + 1));

    KeyStatistics cut;
    const uint32_t keys = Walk(sandbox.Below(L"Deep"), StackLeft() - kRoomForTheWalk, cut);
    EXPECT_GT(keys, 0u);
    EXPECT_LT(keys, static_cast<uint32_t>(kDepth));
    EXPECT_EQ(cut.keyCount, keys);
    EXPECT_EQ(cut.keyNoAccess, 0u) << "a key below the limit is not counted as inaccessible";
}

// Every value of every key counts once, the last one of a key included: the
// default value, an inline number, a text, and a name longer than the others.
TEST(HiveWalker, EveryValueOfEveryKeyCountsOnce)
{
    const TestSupport::RegistrySandbox sandbox;
    const DWORD number = 7;
    const std::vector<BYTE> blob(5000, 0x42);
    const std::wstring longName(300, L'n');
    ASSERT_TRUE(sandbox.SetString(L"Values", nullptr, L"default"));
    ASSERT_TRUE(sandbox.SetValue(L"Values", L"Count", REG_DWORD, &number, sizeof number));
    ASSERT_TRUE(sandbox.SetString(L"Values", L"Path", L"C:\\Program Files\\x.exe"));
    ASSERT_TRUE(
        sandbox.SetValue(L"Values", longName.c_str(), REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())));
    ASSERT_TRUE(sandbox.SetValue(L"Values\\Child", L"Count", REG_DWORD, &number, sizeof number));

    KeyStatistics stats;
    EXPECT_EQ(Walk(sandbox.Below(L"Values"), kStackReserveBytes, stats), 2u);
    EXPECT_EQ(stats.valueCount, 5u);
    EXPECT_EQ(stats.valueNameLen,
              ValueCellBytes(0) + ValueCellBytes(5) + ValueCellBytes(4) + ValueCellBytes(300) + ValueCellBytes(5));
    EXPECT_EQ(stats.valueDataSize, DataCellBytes(16) + DataCellBytes(46) + DataCellBytes(5000));
    EXPECT_EQ(stats.bigDataItems, 1u);
}
