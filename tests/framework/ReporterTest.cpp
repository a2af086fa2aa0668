// The report lines a module or task writes, as the report logger stand-in
// (RuVizuva) receives them: its report file holds the texts, its entry the
// statistics text of the last statistics line.
#include "framework/module/Reporter.h"
#include "foundation/identity/LoggerBinding.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
using ModuleExtensions::CReporter;

ReportStatistics Bytes(uint64_t bytes)
{
    ReportStatistics statistics;
    statistics.DiskSpaceBytes = bytes;
    return statistics;
}

// Every report-line operation once.
void WriteEveryLine(CReporter& reporter)
{
    reporter.ReportText(L"plain 100%");
    reporter.ReportText(L"%d files in %ls", {3, L"Temp"});
    reporter.ReportTextStatistics(L"statistics plain", Bytes(1));
    reporter.ReportTextStatistics(L"%d MB freed", Bytes(2), {5});
    reporter.ReportStatisticsText(L"newer name %ls", Bytes(3), {L"alias"});
    // A text that does not fit its arguments is reported as it stands.
    reporter.ReportText(L"wrong %s kind", {7});
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class ReporterWithLogger : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(BindLogger()); }
    void TearDown() override { UnbindLogger(); }
};
} // namespace

TEST(Reporter, WithoutAnOpenReportNothingIsSentAndThereIsNoFile)
{
    CReporter beforeBegin;
    WriteEveryLine(beforeBegin);
    EXPECT_TRUE(beforeBegin.GetReportFilePath().IsEmpty());

    // No logger bound: the report never opens.
    CReporter withoutLogger;
    EXPECT_EQ(withoutLogger.BeginReport(L"Junk", L"Junksweep"), -1);
    WriteEveryLine(withoutLogger);
    withoutLogger.EndReport(0, 0);
    EXPECT_TRUE(withoutLogger.GetReportFilePath().IsEmpty());
}

TEST_F(ReporterWithLogger, EveryLineReachesTheReportAndTheFilePathFollowsIt)
{
    CReporter reporter;
    const int id = reporter.BeginReport(L"Junk", L"Junksweep");
    ASSERT_GE(id, 0);
    WriteEveryLine(reporter);
    const RuVizuvaEntry* entry = LoggerGetEntry(id);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->statistics, L"0#3#0#0#0#0#0#0") << "the last statistics line's record";
    EXPECT_TRUE(reporter.GetReportFilePath().IsEmpty()) << "the logger writes the file when the report ends";

    reporter.EndReport(0, 0);
    const std::wstring path = reporter.GetReportFilePath().GetString();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path, std::wstring(LoggerGetEntry(id)->reportFilePath));
    EXPECT_EQ(ReadFileBytes(path), "Junk\r\n"
                                   "  plain 100%\r\n"
                                   "  3 files in Temp\r\n"
                                   "  statistics plain\r\n"
                                   "  5 MB freed\r\n"
                                   "  newer name alias\r\n"
                                   "  wrong %s kind\r\n");
    DeleteFileW(path.c_str());
}
