// The registry cleaner as a sub-module of Norviclean, run by the plain bundle
// host beside a test sub-module: resolve-all cleans its ticked categories and
// files its report under the combined one; with the manual-registry RegKey it
// is checked by check-all but left alone by resolve-all.
#include "tests/modules/regscrub/ScanSandbox.h"
#include "tests/support/BundleInstallation.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

using namespace regscrub_test;

namespace
{
// The result text is filled with the number of removed entries, so 12 planted problems give "12
// invalid registry entries removed", which the report test looks for word for word. The title is
// what the report is opened under.
const std::wstring kRegscrubTexts = L"[Regscrub]\r\n"
                                    L"IDS_TITLE=Registry Cleaner\r\n"
                                    L"IDS_RESOLVE_BTN_TITLE=Clean\r\n"
                                    L"IDS_REPORT_WORKCATEGORY=%s: %d entries\r\n"
                                    L"IDS_REPORT_RESULT=%d invalid registry entries removed\r\n";

bool HasLineWith(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The id of the report opened under that title and identifier, as the report logger's transcript shows it.
std::string ReportId(const std::string& reports, const std::string& titleAndIdentifier)
{
    // In a transcript line such as: open 3 "Registry Cleaner" "Regscrub", the search stops at the
    // blank before the title. The nearest "open " before it is 5 characters long, so what lies
    // between is "3".
    const size_t end = reports.find(" " + titleAndIdentifier + "\n");
    if (end == std::string::npos)
        return "<none>";
    const size_t start = reports.rfind("open ", end);
    return start == std::string::npos ? "<none>" : reports.substr(start + 5, end - start - 5);
}

// Adds the test sub-module and the cleaner. The texts are written in one go, the defaults followed
// by the cleaner's own section.
void AddRegscrub(BundleInstallation& installation)
{
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nText=3\r\nSolved=4\r\n");
    installation.Fixture().AddFile(L"testdata\\Regscrub\\Regscrub.dll", L"modules\\Regscrub\\Regscrub.dll");
    installation.WriteTexts(std::wstring(kDefaultTexts) + kRegscrubTexts);
}

class RegscrubBundleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the host starts, since a child process takes over the environment it finds at
        // its start.
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", sandbox.registry.Path().c_str());
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", L"1 0");
        problems = PlantProblemsAndDecoys(sandbox);
    }
    void TearDown() override
    {
        // A null value removes the variable, so later tests in this process do not inherit it.
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_SANDBOX", nullptr);
        SetEnvironmentVariableW(L"ALTIVO_REGSCRUB_RESTORE", nullptr);
    }
    // Counts the planted problems that still exist; the decoys are not part of the list.
    size_t ProblemsLeft() const
    {
        size_t left = 0;
        for (const PlantedProblem& problem : problems)
            left += sandbox.Exists(problem) ? 1 : 0;
        return left;
    }

    ScanSandbox sandbox;
    std::vector<PlantedProblem> problems;
};
} // namespace

TEST_F(RegscrubBundleTest, ResolveAllCleansItAndFilesItsReportUnderTheCombinedOne)
{
    BundleInstallation installation(L"Norviclean");
    AddRegscrub(installation);
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"check", L"modules", L"resolve", L"state"});
    EXPECT_TRUE(HasLineWith(lines, " Regscrub kind 3 flags 0x21 state 1 level 10.")) << Joined(lines);
    EXPECT_TRUE(InOrder(lines, {"cb 7 SolveBegin -1", "cb 7 SolveEnd -1", "state 2"}));
    EXPECT_EQ(ProblemsLeft(), 0u) << installation.TraceLog();
    const std::string reports = installation.ReportTranscript();
    // The id is looked up instead of fixed, and then ties the statistics line and the child line
    // to the same report.
    const std::string id = ReportId(reports, "\"Registry Cleaner\" \"Regscrub\"");
    // The 12 must appear twice, in the readable text and in the fifth field of the statistics.
    EXPECT_NE(reports.find("statistics " + id + " \"12 invalid registry entries removed\" \"0#0#0#0#12#0#0#0\"\n"),
              std::string::npos)
        << reports;
    EXPECT_NE(reports.find("child 1 " + id + " \"Regscrub\"\n"), std::string::npos) << reports;
}

TEST_F(RegscrubBundleTest, WithTheManualRegistryKeyItIsCheckedButNotResolved)
{
    BundleInstallation installation(L"Norviclean", L"RegKey=dunmore_booster\r\n");
    AddRegscrub(installation);
    const auto lines = installation.Run({L"load", L"Norviclean", L"check", L"modules", L"resolve", L"state"});
    // Against the run without the RegKey, the kind is 2 instead of 3 and the flags gain 0x10.
    EXPECT_TRUE(HasLineWith(lines, " Regscrub kind 2 flags 0x31 state 1 level 10.")) << Joined(lines);
    // Compared with the planted number, not with zero: a single cleaned entry would mean that
    // resolve-all touched it.
    EXPECT_EQ(ProblemsLeft(), problems.size());
    EXPECT_EQ(installation.ReportTranscript().find("\"Regscrub\""), std::string::npos)
        << installation.ReportTranscript();
}
