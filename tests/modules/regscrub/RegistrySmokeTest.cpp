// The scan over the untouched registry of the test prefix: a fresh Windows
// installation has (nearly) nothing to clean. Scan mode only: this test never
// cleans the real registry.
#include "tests/modules/regscrub/ScanSandbox.h"

#include "tests/support/GoldenFile.h"

#include <gtest/gtest.h>

using TestSupport::ReadWholeFile;
using namespace regscrub_test;

namespace
{
// What the fresh prefix is known to hold that the rules take for problems
// (see the test's output for the entries); more means a new false positive.
constexpr int kKnownFalsePositives = 0;
} // namespace

TEST(RegistrySmokeTest, ScanOfTheFreshPrefixFindsNearlyNothing)
{
    ScanSandbox sandbox;
    regscrub::EngineOptions options = sandbox.Options();
    options.registrySandbox.clear(); // the real registry, read only
    ASSERT_TRUE(sandbox.engine.Init(options));
    sandbox.engine.mode = regscrub::ModeScan;
    const int found = sandbox.engine.RunRegCleaner();
    sandbox.engine.Log().Flush();
    const std::string log = ReadWholeFile(sandbox.engine.LogFile());
    std::string problems;
    for (size_t at = 0; (at = log.find(" -> ", at)) != std::string::npos; ++at)
    {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at + 4, end - at - 4);
        if (line.rfind("Key:", 0) == 0 || line.rfind("Missing", 0) == 0 || line.rfind("in Key:", 0) == 0 ||
            line.rfind("Unused", 0) == 0 || line.rfind("Stop: Work", 0) == 0)
        {
            problems += line + "\n";
        }
    }
    std::printf("registry smoke test: %d problems in the fresh prefix\n%s", found, problems.c_str());
    EXPECT_GT(sandbox.engine.TotalKeyCount(), 100);
    EXPECT_LE(found, kKnownFalsePositives) << problems;
    EXPECT_EQ(sandbox.host.reportLines.size(), 0u);
}
