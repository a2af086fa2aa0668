// The skeleton's engine on a fixture folder with decoys around what it must find.
#include "modules/skeleton/engine/SkeletonScan.h"

#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace
{
std::vector<std::pair<std::wstring, uint64_t>> Sorted(const std::vector<skeleton::Finding>& findings)
{
    std::vector<std::pair<std::wstring, uint64_t>> pairs;
    for (const skeleton::Finding& finding : findings)
        pairs.emplace_back(finding.name, finding.bytes);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
} // namespace

TEST(SkeletonScan, FindsOnlyTheTmpFilesOfTheFolderItself)
{
    const TestSupport::SandboxFolder sandbox;
    sandbox.Create(L"a.tmp", "abc");
    sandbox.Create(L"B.TMP");
    // Decoys: another extension, ".tmp" inside a name, a folder named like a
    // finding and a finding one level down.
    sandbox.Create(L"keep.txt", "x");
    sandbox.Create(L"x.tmp.bak", "x");
    sandbox.CreateFolder(L"folder.tmp");
    sandbox.Create(L"sub\\c.tmp", "x");

    std::wstring folder = sandbox.Path();
    folder.pop_back();
    const std::vector<std::pair<std::wstring, uint64_t>> expected = {{L"B.TMP", 0}, {L"a.tmp", 3}};
    EXPECT_EQ(Sorted(skeleton::ScanFolder(folder)), expected);
}

TEST(SkeletonScan, AFolderThatCannotBeReadHasNoFindings)
{
    const TestSupport::SandboxFolder sandbox;
    EXPECT_TRUE(skeleton::ScanFolder(sandbox.Path(L"missing")).empty());
}

TEST(SkeletonScan, LevelGrowsWithTheCountUpToTheHighest)
{
    const struct
    {
        size_t count;
        double level;
    } cases[] = {{0, 0.0}, {1, 10.0}, {9, 90.0}, {10, 100.0}, {500, 100.0}};
    for (const auto& c : cases)
        EXPECT_EQ(skeleton::LevelFor(c.count), c.level) << c.count;
}
