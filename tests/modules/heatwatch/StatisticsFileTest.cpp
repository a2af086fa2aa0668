// Heatwatch.cfg in a sandbox folder: what a stop writes, as the golden, and
// the average the next start reads back.
#include "modules/heatwatch/files/HeatwatchStatistics.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/SandboxFolder.h"

#include <gtest/gtest.h>

using namespace heatwatch;

TEST(HeatwatchStatistics, AStopWritesTheGoldenAndTheNextStartReadsItsAverage)
{
    TestSupport::SandboxFolder folder;
    const std::wstring file = folder.Path(L"Heatwatch.cfg");
    EXPECT_EQ(ReadStoredAverage(file), kDefaultStoredAverage) << "no file yet";

    // Two readings of 50 average to 50000, which is what the next start reads. Their differing
    // extremes, 45 and 46, 58 and 60, make the golden show that the lowest and highest are
    // written.
    TemperatureSamples samples;
    samples.Add(50.0f, 45.0f, 58.0f);
    samples.Add(50.0f, 46.0f, 60.0f);
    ASSERT_TRUE(WriteStatistics(file, samples, kCpuPackage));
    EXPECT_TRUE(MatchesGolden(L"heatwatch\\Heatwatch.cfg", TestSupport::ReadWholeFile(file)));
    EXPECT_EQ(ReadStoredAverage(file), 50000);
}

TEST(HeatwatchStatistics, WithoutAFileOrKeyTheDefaultAverageStands)
{
    TestSupport::SandboxFolder folder;
    // The file has the right section but lacks LastAvgValue. The neighbouring maximum of 60000
    // must not be taken in its place.
    const std::wstring other = folder.Create(L"other.cfg", "[Statistics]\r\nLastMaxTemperature=60000\r\n");
    EXPECT_EQ(ReadStoredAverage(other), kDefaultStoredAverage);
    // An empty path counts as no file for both directions: reading gives the default and writing
    // reports false.
    EXPECT_EQ(ReadStoredAverage(std::wstring()), kDefaultStoredAverage);
    EXPECT_FALSE(WriteStatistics(std::wstring(), TemperatureSamples(), kNoSensor)) << "no folder: no file";
}

// The stored number is held to the range of a live reading, in thousandths: -45000 and 145000 are
// refused, while -44999 and 144999, one step inside, are taken as they are.
TEST(HeatwatchStatistics, AStoredAverageThatIsNoTemperatureIsNeverShown)
{
    TestSupport::SandboxFolder folder;
    const struct
    {
        const char* stored;
        int read;
    } cases[] = {
        {"-1789736373", kDefaultStoredAverage},
        {"2147483647", kDefaultStoredAverage},
        {"-45000", kDefaultStoredAverage},
        {"145000", kDefaultStoredAverage},
        {"-44999", -44999},
        {"144999", 144999},
    };
    for (const auto& c : cases)
    {
        // Each round writes the file again under the same name, so only the stored value differs
        // between the cases.
        const std::wstring file =
            folder.Create(L"Heatwatch.cfg", std::string("[Statistics]\r\nLastAvgValue=") + c.stored + "\r\n");
        EXPECT_EQ(ReadStoredAverage(file), c.read) << c.stored;
    }
}
