// The optimizer over the fixture data files: its construction log, the count
// of settings not optimal (and a cancelled check), optimise-all with its report
// lines and the reset of what it changed, and the browser a cluster closes first.
#include "modules/netboost/engine/InternetOptimizer.h"

#include "tests/modules/netboost/NetboostFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include "platform/Handles.h"

#include <atomic>

using namespace netboost;
using NetboostTest::PlantedSettings;

namespace
{
// Its flag is set by the test before the check starts, so the check meets the request at its first
// look.
class Cancel : public ICancelSource
{
  public:
    bool IsCancelRequested() const override { return requested; }
    std::atomic<bool> requested{false};
};

// Counts the report lines and ignores the progress, so a test can compare the count with the
// number of settings changed.
class Report : public IProgressHost
{
  public:
    void OnProgress(double) override {}
    void AddReportLine(const KvString&) override { ++lines; }
    int lines = 0;
};

// Writes the texts file into the sandbox folder, but only names the store file. The bit 8 stands
// for Windows 6.1, as in the version table further down, and matches what GetWindowsVersionBit
// reports in the tests.
OptimizerFiles FilesOf(const PlantedSettings& planted)
{
    OptimizerFiles files;
    files.settingsFile = planted.SettingsPath().c_str();
    files.textsFile =
        planted.folder.Create(L"IntOpt_texts.dat", NetboostTest::ReadFixture(L"IntOpt_texts.xml")).c_str();
    files.storeFile = planted.folder.Path(L"InternetOptimizer\\Int_Old_v1.dat").c_str();
    files.windowsBit = 8;
    return files;
}

// The optimizer's own trace lines of this process, from the level on, the sandbox folder named <folder>.
std::string OptimizerLines(const TestSupport::TraceLogWatch& watch, const std::wstring& folder)
{
    // The process id between two blanks and a colon marks a line of this process; lines other
    // processes write to the same log meanwhile are skipped.
    const std::wstring own = L"  " + std::to_wstring(GetCurrentProcessId()) + L":";
    const std::wstring text = watch.NewText();
    std::wstring lines;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const size_t at = line.find(own);
        if (at == std::wstring::npos || line.find(L"InternetTuning # CInternetOptimizer") == std::wstring::npos)
            continue;
        // The thread id's width varies: the level follows the blanks after it.
        line = line.substr(line.find(L' ', at + own.size()));
        // With the padding gone the line starts at its level: time, process id and thread id,
        // which differ from run to run, never reach the golden file.
        line.erase(0, line.find_first_not_of(L' '));
        // The search may start from the front each time, because the text put in does not contain
        // the folder's path and so the loop ends.
        for (size_t f = line.find(folder); f != std::wstring::npos; f = line.find(folder))
            line.replace(f, folder.size(), L"<folder>");
        lines += line + L"\n";
    }
    return Utf8(lines);
}
} // namespace

TEST(NetboostOptimizer, ConstructionLogCountsGroupsAndClustersAndDropsBrowsersNotInstalled)
{
    const PlantedSettings planted;
    // The watch has to exist before the optimizer, as the lines under test are written by the
    // optimizer's constructor.
    const TestSupport::TraceLogWatch watch;
    const CInternetOptimizer optimizer(FilesOf(planted));
    ASSERT_EQ(optimizer.GetGroups().size(), 2u);
    EXPECT_EQ(optimizer.GetGroups()[0].clusters.size(), 2u);
    // A group stays in the list when its clusters are dropped, which is why the size above is 2
    // although this one is empty.
    EXPECT_TRUE(optimizer.GetGroups()[1].clusters.empty()) << "its browser is not installed";
    EXPECT_EQ(std::wstring(optimizer.GetGroups()[0].name.GetString()), L"Network");
    EXPECT_TRUE(MatchesGolden(L"netboost\\construction.log", OptimizerLines(watch, planted.folder.Path())));
}

TEST(NetboostOptimizer, CheckOptimizeAllAndResetWhatItChanged)
{
    PlantedSettings planted;
    // Taken before anything is optimised; the reset at the end must lead back to exactly this
    // state.
    const NetboostTest::RegistryDump start = NetboostTest::DumpValues(planted.user);
    CInternetOptimizer optimizer(FilesOf(planted));
    // Eight registry values missing, one command answer not found.
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 9);
    EXPECT_EQ(optimizer.GetWrongSettingsCount(), 9);

    Cancel cancel;
    cancel.requested = true;
    const TestSupport::TraceLogWatch watch;
    EXPECT_EQ(optimizer.CheckSettings(&cancel), 0);
    const std::wstring lines = watch.NewText();
    // A cancelled check returns 0, the same number as a check that finds all settings optimal. The
    // abort line in the log is what tells the two apart, so its occurrences are counted.
    const std::wstring abort = L"CInternetOptimizer::CheckSettings ## Aborted by user!";
    size_t count = 0;
    for (size_t at = lines.find(abort); at != std::wstring::npos; at = lines.find(abort, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << "once per group reached: the browser group is empty";

    Report report;
    optimizer.SetProgressHost(&report);
    optimizer.OptimizeAll();
    // Of the 9 settings not optimal, the 8 registry values are changed and reported. The command
    // still gives its old answer, so the next check counts 9 - 8 = 1.
    EXPECT_EQ(report.lines, 8) << "one line per setting changed: the registry values, not the commands";
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 1) << "the command's probe answers as before";
    // The first cluster holds the registry values, now optimal with previous values to go back to;
    // the second holds the command that is still not optimal.
    EXPECT_EQ(optimizer.GetGroups()[0].clusters[0]->GetState(), CSettingCluster::kResettable);
    EXPECT_EQ(optimizer.GetGroups()[0].clusters[1]->GetState(), CSettingCluster::kNotOptimal);

    optimizer.ResetOptimized();
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start) << "every value the module made is gone again";
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 9);
}

// Two runs follow each other with a change by the user between them. The list OptimizeAll returns
// is what limits the reset to the second run.
TEST(NetboostOptimizer, ResetOfOneRunPutsBackOnlyWhatThatRunChanged)
{
    PlantedSettings planted;
    CInternetOptimizer optimizer(FilesOf(planted));
    (void)optimizer.CheckSettings(nullptr);
    (void)optimizer.OptimizeAll(); // an earlier run
    // The user changes one value afterwards; the next run optimises it again.
    const DWORD userValue = 7;
    ASSERT_TRUE(planted.user.SetValue(L"Tcp", L"Missing", REG_DWORD, &userValue, sizeof(userValue)));
    // This dump holds the user's 7 beside the values the earlier run optimised, so it differs both
    // from the untouched sandbox and from the state after the second run.
    const NetboostTest::RegistryDump beforeRun = NetboostTest::DumpValues(planted.user);
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 2) << "the changed value and the command";
    const std::vector<CInternetSetting*> changed = optimizer.OptimizeAll();
    // The command was not optimal either, but it is not in the list: only settings that were
    // really changed are returned.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(std::wstring(changed[0]->GetId().GetString()), L"reg_missing");

    // Missing goes back to 7, its value before this run, and not to being absent, its state before
    // the first run.
    optimizer.ResetSettings(changed);
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == beforeRun) << "the run's value back byte for byte";
    EXPECT_EQ(optimizer.CheckSettings(nullptr), 2) << "the earlier run's values stay optimised";
}

TEST(NetboostOptimizer, RulesOfVersionsAndReportNames)
{
    struct Version
    {
        const wchar_t* text;
        int bit;
    };
    // Versions 5.1 to 6.2 have a bit each, doubling from 2 to 16. The later versions and an empty
    // text all give 1.
    for (const Version& v : {Version{L"5.1", 2}, Version{L"6.0", 4}, Version{L"6.1", 8}, Version{L"6.2", 16},
                             Version{L"6.3", 1}, Version{L"10.0", 1}, Version{L"", 1}})
        EXPECT_EQ(WindowsVersionBitOf(v.text), v.bit) << v.text;
    EXPECT_EQ(GetWindowsVersionBit(), 8) << "the test prefix reports Windows 7";

    struct Name
    {
        const wchar_t* name;
        const wchar_t* shown;
    };
    // Outer blanks go first, then a single colon at the end, then the blanks before it. So "Two::"
    // keeps one colon, "Spaced :" loses its blank too, and a lone colon leaves an empty name.
    for (const Name& n : {Name{L" Receive window: ", L"Receive window"}, Name{L"Two::", L"Two:"},
                          Name{L"Plain", L"Plain"}, Name{L"Spaced :", L"Spaced"}, Name{L":", L""}})
        EXPECT_EQ(std::wstring(ReportName(n.name).GetString()), n.shown) << n.name;
}

TEST(NetboostOptimizer, ARunningBrowserIsClosedFirstOrNothingChanges)
{
    PlantedSettings planted;
    TestSupport::SandboxFolder programs;
    const std::wstring browser = programs.Path(L"netboost_browser.exe");
    // The cluster looks for its browser by process name. A copy of the probe under a name of its
    // own makes sure that no other process is meant.
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + L"proc_probe.exe").c_str(), browser.c_str(), FALSE));
    std::wstring command = L"\"" + browser + L"\" sleep 30000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(TestSupport::StartProcess(nullptr, command.data(), false, 0, nullptr, &startup, &started));
    // The open process handle stays valid after the process has ended, so the wait below can still
    // ask for its state.
    const UniqueHandle process(started.hProcess), thread(started.hThread);

    SettingDefinitions definitions = planted.Read();
    // The cluster definition is moved out of the definitions and given the probe copy as its
    // browser; the rest stays as the fixture has it.
    ClusterDefinition definition = std::move(definitions.groups[0].clusters[0]);
    definition.processName = L"netboost_browser.exe";
    CSettingCluster cluster(std::move(definition));
    const NetboostTest::RegistryDump start = NetboostTest::DumpValues(planted.user);
    EXPECT_EQ(cluster.Check(nullptr), 8);
    EXPECT_FALSE(cluster.Optimize()) << "no question bound: the answer is Cancel";
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start);

    // Asked, answered OK: the probe has no window, so it is ended after the close request's limit.
    int asked = 0;
    // The question is bound for the whole module and holds a reference to the local counter. It
    // must be unbound before this function returns, or a later call would reach a dead variable.
    SetCloseQuestion([&] {
        ++asked;
        return true;
    });
    EXPECT_TRUE(cluster.Optimize());
    SetCloseQuestion(nullptr);
    EXPECT_EQ(asked, 1);
    // A wait of 0 milliseconds only asks for the state: the process must already have ended when
    // Optimize returned.
    EXPECT_EQ(WaitForSingleObject(process.Get(), 0), WAIT_OBJECT_0) << "the browser is gone";
    EXPECT_EQ(cluster.Check(nullptr), 0);
    EXPECT_TRUE(cluster.Reset()) << "the browser is gone: nothing to close";
    EXPECT_TRUE(NetboostTest::DumpValues(planted.user) == start);
}
