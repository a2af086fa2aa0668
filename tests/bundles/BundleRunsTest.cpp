// Runs over all sub-modules and by index, as a plain host hears them: the order
// of notifications, cancelling, the combined report of a resolve-all, the
// worker threads and the switch.
#include "tests/support/BundleInstallation.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/LineMatch.h"

#include <gtest/gtest.h>

namespace
{
// Two sub-modules of Norviclean, both checked and resolved by the runs over all.
void AddTwoSubModules(BundleInstallation& installation)
{
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nText=3\r\nSolved=4\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=12.5\r\nText=1\r\nSolved=1\r\n");
}
} // namespace

TEST(BundleRuns, CheckAllTellsHostsBeforeCallbacksAtEveryStep)
{
    BundleInstallation installation(L"Norviclean");
    AddTwoSubModules(installation);
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"host", L"A", L"callbacks", L"7", L"check", L"state", L"destroy"});
    EXPECT_TRUE(MatchesGolden(L"bundles\\check-all-transcript.txt", Joined(lines))) << Joined(lines);
    EXPECT_EQ(installation.SubModuleCalls(), "Junksweep check -1\nPowerSaverModule check -1\n"
                                             "Junksweep destroyed\nPowerSaverModule destroyed\n");
    // Whole seconds, rounded up.
    const std::string trace = installation.TraceLog();
    EXPECT_NE(trace.find("STATS: DURATION IN SEC CHECK JUNKSWEEP: "), std::string::npos) << trace;
    EXPECT_NE(trace.find("STATS: DURATION IN SEC CHECK POWERSAVERMODULE: "), std::string::npos) << trace;
}

// A cancel during the first of three sub-modules ends that one with its end
// notifications, runs no other, and leaves the bundle check aborted.
TEST(BundleRuns, CancelDuringASubModuleStillEndsIt)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nSteps=4\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=10\r\n");
    installation.AddSubModule(L"RecycleBinShredderModule", L"Level=10\r\n");
    const auto lines = installation.Run({L"load", L"Norviclean", L"host", L"A", L"callbacks", L"7", L"cancel-at", L"0",
                                         L"check", L"state", L"modules"});
    EXPECT_TRUE(InOrder(lines, {"host A CheckBegin 0", "cb 7 CheckBegin 0", "host A CheckEnd 0", "cb 7 CheckEnd 0",
                                "host A CheckEnd -1", "cb 7 CheckEnd -1", "state 3",
                                "module 0 Junksweep kind 3 flags 0x21 state 3 level 0"}));
    EXPECT_FALSE(Has(lines, "host A CheckBegin 1"));
    // The final progress is not told once the run was cancelled.
    EXPECT_FALSE(Has(lines, "cb 7 Progress -1 100"));
    EXPECT_EQ(installation.SubModuleCalls(), "Junksweep check -1\n");
    EXPECT_EQ(installation.TraceLog().find("DURATION IN SEC CHECK JUNKSWEEP"), std::string::npos);
}

// Cancel on an idle bundle that a host left in a running state puts it to
// rest and tells the hosts, not the callbacks.
TEST(BundleRuns, CancelOfAnIdleBundleEndsItsState)
{
    BundleInstallation installation(L"Norviclean");
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"host", L"A", L"callbacks", L"7", L"set-state", L"5", L"cancel",
                          L"state", L"set-state", L"6", L"cancel", L"state", L"cancel", L"state"});
    EXPECT_EQ(Joined(lines), "load exports ok\nhost A CheckEnd -1\nstate 3\nhost A SolveEnd -1\nstate 4\nstate 4\n");
}

// Only hosts keep a sub-module's own progress: with callbacks alone it stays as it was.
TEST(BundleRuns, TheProgressOfASubModuleIsKeptThroughHosts)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep");
    const auto lines = installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"check", L"progress-of", L"0",
                                         L"host", L"A", L"check", L"progress-of", L"0", L"progress-of", L"1"});
    EXPECT_TRUE(InOrder(lines, {"progress 0 0", "progress 0 100", "progress 1 -1"}));
}

TEST(BundleRuns, AProgressCallbackThatRefusesCancelsTheRun)
{
    BundleInstallation installation(L"Norviclean");
    AddTwoSubModules(installation);
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"refuse-at", L"1", L"check", L"state"});
    EXPECT_TRUE(InOrder(lines, {"cb 7 CheckBegin 1", "cb 7 CheckEnd 1", "cb 7 CheckEnd -1", "state 3"}));
}

// Resolve-all writes one combined report with a child per resolved sub-module;
// a sub-module without problems is not resolved, and a second resolve-all finds
// nothing due.
TEST(BundleRuns, ResolveAllWritesOneCombinedReport)
{
    BundleInstallation installation(L"Norviclean");
    AddTwoSubModules(installation);
    installation.AddSubModule(L"RecycleBinShredderModule", L"Level=0\r\n");
    const auto lines = installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"resolvable", L"automatic",
                                         L"check", L"resolvable", L"resolve", L"state", L"resolvable", L"resolve"});
    EXPECT_TRUE(InOrder(lines, {"resolvable 0", "automatic 1", "resolvable 1", "cb 7 SolveBegin -1",
                                "cb 7 SolveBegin 0", "cb 7 SolveEnd 0", "cb 7 SolveBegin 1", "cb 7 SolveEnd 1",
                                "cb 7 SolveEnd -1", "state 2", "resolvable 0"}));
    EXPECT_FALSE(Has(lines, "cb 7 SolveBegin 2"));
    EXPECT_TRUE(MatchesGolden(L"bundles\\resolve-all-reports.txt", installation.ReportTranscript()))
        << installation.ReportTranscript();
    EXPECT_EQ(installation.SubModuleCalls().find("RecycleBinShredderModule resolve"), std::string::npos);
}

// Each resolve's report ends with its outcome: the sub-module the host stopped
// ends its report aborted, and a sub-module without a title opens none.
TEST(BundleRuns, AResolveReportEndsWithItsOutcome)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nSolved=4\r\nNoTitle=1\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=12.5\r\nSolved=1\r\nSteps=4\r\n");
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"host", L"A", L"check", L"cancel-at", L"1", L"resolve", L"state"});
    EXPECT_TRUE(InOrder(lines, {"host A SolveBegin 1", "host A SolveEnd 1", "state 4"})) << Joined(lines);
    const std::string reports = installation.ReportTranscript();
    EXPECT_EQ(reports.find("\"Junksweep title\""), std::string::npos) << reports;
    EXPECT_NE(reports.find("open 3 \"PowerSaverModule title\" \"PowerSaverModule\"\n"
                           "statistics 3 \"1 problems solved\" \"0#0#0#0#1#0#0#0\"\n"
                           "end 3 1 0\n"),
              std::string::npos)
        << reports;
}

// A translated text whose "%" does not fit the count is written as it is.
TEST(BundleRuns, AReportTextWithAWrongConversionIsWrittenPlain)
{
    BundleInstallation installation(L"Norviclean");
    std::wstring texts = kDefaultTexts;
    const std::wstring line = L"IDS_REPORT_PRODUCT_RESULT=%d modules resolved";
    texts.replace(texts.find(line), line.size(), L"IDS_REPORT_PRODUCT_RESULT=%s modules: %d");
    installation.WriteTexts(texts);
    AddTwoSubModules(installation);
    installation.Run({L"load", L"Norviclean", L"check", L"resolve"});
    EXPECT_NE(installation.ReportTranscript().find("statistics 1 \"%s modules: %d\" \"\""), std::string::npos)
        << installation.ReportTranscript();
    EXPECT_NE(installation.TraceLog().find("does not fit its 1 argument(s)"), std::string::npos);
}

TEST(BundleRuns, RunsByIndexTouchTheirSubModuleOnly)
{
    BundleInstallation installation(L"Norviclean");
    AddTwoSubModules(installation);
    installation.AddSubModule(L"Dataminder", L"Level=40\r\n");
    const auto lines = installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"check-index", L"2",
                                         L"resolve-index", L"2", L"check-index", L"9", L"state"});
    // A listed-only sub-module runs when asked by index; a bad index still
    // brackets the run with -1 and touches nothing.
    EXPECT_TRUE(
        InOrder(lines, {"cb 7 CheckBegin -1", "cb 7 Progress -1 0", "cb 7 CheckBegin 2", "cb 7 CheckEnd 2",
                        "cb 7 Progress -1 100", "cb 7 CheckEnd -1", "cb 7 SolveBegin -1", "cb 7 SolveBegin 2",
                        "cb 7 SolveEnd 2", "cb 7 SolveEnd -1", "cb 7 CheckBegin -1", "cb 7 CheckEnd -1", "state 1"}));
    EXPECT_EQ(installation.SubModuleCalls(), "Dataminder check -1\nDataminder resolve -1\n");
}

TEST(BundleRuns, AsynchronousRunsUseTheWorkerThreadsOnce)
{
    BundleInstallation installation(L"Norviclean");
    // The first check holds until the host lets it go, so the later starts find it running.
    installation.AddSubModule(L"Junksweep", L"Level=30\r\nHold=check.hold\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Level=10\r\n");
    installation.Fixture().WriteText(L"check.hold", L"");
    // The second start finds the checking thread running and does nothing;
    // a run by index on the solving thread takes its own index.
    const auto lines = installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"async-check", L"async-check",
                                         L"wait-busy", L"check", L"release", L"check.hold", L"wait", L"1",
                                         L"async-resolve-index", L"1", L"wait", L"2", L"state"});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "cb 7 CheckEnd -1"), 1) << Joined(lines);
    EXPECT_TRUE(
        InOrder(lines, {"cb 7 SolveBegin -1", "cb 7 SolveBegin 1", "cb 7 SolveEnd 1", "cb 7 SolveEnd -1", "state 2"}));
    EXPECT_EQ(installation.SubModuleCalls(),
              "Junksweep check -1\nPowerSaverModule check -1\nPowerSaverModule resolve -1\n");
}

// Only a sub-module with the switch and progress bits is switched; one
// without the switch interface gets its notifications and no call.
TEST(BundleRuns, SwitchByIndexTurnsTheSubModuleOverOnlyWithBothBits)
{
    BundleInstallation installation(L"Norviclean");
    installation.AddSubModule(L"Junksweep", L"Type=0x32F\r\nSwitch=1\r\nSwitchedOn=1\r\n");
    installation.AddSubModule(L"PowerSaverModule", L"Type=0x32F\r\n");
    installation.AddSubModule(L"RecycleBinShredderModule", L"Type=0x30F\r\nSwitch=1\r\n");
    const auto lines =
        installation.Run({L"load", L"Norviclean", L"callbacks", L"7", L"switch-index", L"0", L"switch-state", L"0",
                          L"switch-index", L"1", L"switch-index", L"2", L"switch-state", L"2"});
    EXPECT_TRUE(InOrder(lines, {"cb 7 SwitchBegin -1", "cb 7 SwitchBegin 0", "cb 7 SwitchEnd 0", "cb 7 SwitchEnd -1",
                                "switch-state 0 0", "cb 7 SwitchBegin -1", "cb 7 SwitchBegin 1", "cb 7 SwitchEnd 1",
                                "cb 7 SwitchEnd -1", "cb 7 SwitchBegin -1", "cb 7 SwitchEnd -1", "switch-state 2 0"}));
    EXPECT_FALSE(Has(lines, "cb 7 SwitchBegin 2"));
    EXPECT_EQ(installation.SubModuleCalls(),
              "Junksweep switch-state 32\nJunksweep switch 0 32\nJunksweep switch-state 0\n");
}
