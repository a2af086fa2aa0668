// A log that rolls over at its cap: a flood of lines never takes more than the
// file and its one predecessor, and the newest lines are all there, in order.
#include "outside/common/UserContentFiles.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace
{
TEST(CappedFile, AFloodOfLinesKeepsTwoFilesUnderTheCapWithTheNewestLinesWhole)
{
    constexpr uint64_t kCap = 1000;
    constexpr int kLines = 500;
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"trace.log");
    std::string all;
    for (int i = 0; i < kLines; ++i)
    {
        const std::string line = "line " + std::to_string(i) + " of the flood\r\n";
        all += line;
        ASSERT_TRUE(AppendToCappedFile(path, line, kCap)) << i;
        ASSERT_LE(std::filesystem::file_size(path), kCap) << i;
    }
    const std::string previous = TestSupport::ReadWholeFile(path + L".1");
    const std::string current = TestSupport::ReadWholeFile(path);
    EXPECT_LE(previous.size(), kCap);
    EXPECT_GT(previous.size() + current.size(), kCap) << "the previous file was full when it rolled";
    // Nothing in between is lost: the two are the tail of what was written.
    const std::string kept = previous + current;
    EXPECT_EQ(all.compare(all.size() - kept.size(), kept.size(), kept), 0);
    EXPECT_EQ(kept.find("line "), 0u) << "whole lines only";

    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 2u);
}

// Without a cap (and for a line longer than the cap) nothing is lost or moved.
TEST(CappedFile, NoCapAndLinesLargerThanTheCap)
{
    const TestSupport::SandboxFolder folder;
    const std::wstring path = folder.Path(L"plain.log");
    const std::string big(3000, 'x');
    ASSERT_TRUE(AppendToFile(path, big));
    ASSERT_TRUE(AppendToFile(path, big));
    EXPECT_EQ(TestSupport::ReadWholeFile(path), big + big);

    const std::wstring capped = folder.Path(L"capped.log");
    ASSERT_TRUE(AppendToCappedFile(capped, big, 1000));
    EXPECT_EQ(TestSupport::ReadWholeFile(capped), big) << "a first line is written even past the cap";
    ASSERT_TRUE(AppendToCappedFile(capped, "next\r\n", 1000));
    EXPECT_EQ(TestSupport::ReadWholeFile(capped + L".1"), big);
    EXPECT_EQ(TestSupport::ReadWholeFile(capped), "next\r\n");
}
} // namespace
