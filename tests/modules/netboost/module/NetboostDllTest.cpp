// The internet tuning module through its DLL's entry points, in a fixture
// installation whose IntOptSettings.dat points at a registry sandbox: the
// check's level and texts by the count of settings not optimal, the resolve's
// report lines and restore point, the close-browsers question answered both
// ways with a stand-in Firefox running, and a module without its data file.
#include "foundation/registry/Registry.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SlowWaits.h"
#include "tests/support/StartProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using TestSupport::ReadWholeFile;

namespace
{
// The id serves three times in the generated files: as the setting's id, as its value name below
// the key "Tcp" and as the element name of its text. It goes in unescaped, so it must be a valid
// XML name.
struct Setting
{
    std::wstring id;
    std::wstring name; // its text in IntOpt_texts.dat
};

// The module runs in a process of its own, netboost_host.exe. A test steers it through data files,
// registry values and environment variables, which must be in place before Host is called, and
// judges it by the printed lines, the report file and what is left in the registry.
class NetboostDll : public testing::Test
{
  protected:
    NetboostDll()
    {
        m_install.AddFile(L"netboost_host.exe", L"netboost_host.exe");
        m_install.AddFile(L"testdata\\Netboost\\Netboost.dll", L"modules\\Netboost\\Netboost.dll");
        m_install.AddFile(L"RuVizuva.dll", L"RuVizuva.dll");
        m_install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        m_install.AddFile(L"fixtures\\netboost\\Texts.ini", L"language\\Texts.ini");
        std::filesystem::create_directories(m_install.PathOf(L"user"));
        m_install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + m_install.PathOf(L"user") + L"\\\r\n");
    }

    // One DWORD setting per entry (optimal 1) on a value of the sandbox's key "Tcp"; the cluster's
    // icon from iconProgram when given.
    void WriteDataFiles(const std::vector<Setting>& settings, const std::wstring& iconProgram = L"")
    {
        std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_network\"><cluster id=\"tcp\">";
        std::wstring texts = L"<?xml version=\"1.0\"?>\r\n<texts>";
        for (const Setting& s : settings)
        {
            xml += L"<setting type=\"reg\" id=\"" + s.id + L"\"><rootkey>HKEY_CURRENT_USER</rootkey><key>" +
                   m_registry.Below(L"Tcp") + L"</key><valuename>" + s.id +
                   L"</valuename><value type=\"DWORD\">1</value></setting>";
            texts += L"<" + s.id + L"><Name>" + s.name + L"</Name></" + s.id + L">";
        }
        if (!iconProgram.empty())
            xml += L"<icon><path>" + iconProgram + L"</path></icon>";
        m_install.WriteText(L"modules\\Netboost\\IntOptSettings.dat", xml + L"</cluster></group></netboost>\r\n");
        m_install.WriteText(L"modules\\Netboost\\IntOpt_texts.dat", texts + L"</texts>\r\n");
    }
    // Writes settings s0, s1 and so on and gives the first "optimal" of them the value 1. The rest
    // stay missing, which counts as not optimal: with count 2 and optimal 1, s0 is 1 and s1 does
    // not exist.
    void WriteNumbered(int count, int optimal)
    {
        // A fresh key each time: a value of the case before must not count.
        (void)RegDeleteTreeW(HKEY_CURRENT_USER, m_registry.Below(L"Tcp").c_str());
        std::vector<Setting> settings;
        for (int i = 0; i < count; ++i)
            settings.push_back({L"s" + std::to_wstring(i), L"Setting " + std::to_wstring(i)});
        WriteDataFiles(settings);
        for (int i = 0; i < optimal; ++i)
            SetValue(L"s" + std::to_wstring(i), 1);
    }
    // A failed ASSERT here leaves just this helper; the calling test goes on with the failure
    // recorded.
    void SetValue(const std::wstring& name, DWORD value)
    {
        ASSERT_TRUE(m_registry.SetValue(L"Tcp", name.c_str(), REG_DWORD, &value, sizeof(value)));
    }
    // Gives 0xFFFFFFFF for a value that is missing or not a DWORD, so a test must not store that
    // number as a real setting value.
    DWORD Value(const std::wstring& name) const
    {
        DWORD value = 0;
        DWORD size = sizeof(value);
        const std::wstring key = m_registry.Below(L"Tcp");
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
            ERROR_SUCCESS)
            return 0xFFFFFFFF;
        return value;
    }
    // Runs the commands one after the other on one module object in one process. Each check or
    // resolve prints its own state, level, text and description lines, so LineField with index 1
    // reads the second command's block; cancel-at prints none.
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return m_install.Run(L"netboost_host.exe", commands);
    }
    std::string Report(const std::wstring& output) const { return ReadWholeFile(LineField(output, L"report")); }

    const TestSupport::RegistrySandbox m_registry;
    InstallFixture m_install;
    // The host process inherits this. The test copy reads "0 42" as answer 0 and sequence number
    // 42; a test that wants another answer puts its own scoped value over it.
    const ScopedEnvironmentVariable m_restore{L"ALTIVO_NETBOOST_RESTORE", L"0 42"};
};
} // namespace

TEST_F(NetboostDll, CheckLevelAndTextsFollowTheCountOfSettingsNotOptimal)
{
    struct Case
    {
        int settings;
        int optimal;
        const wchar_t* level;
        const wchar_t* text;
        const wchar_t* description;
    };
    // The level is capped while the count is not: 150 missing values give level 100, but the texts
    // still say 150. The middle case also holds the singular wording, with one setting of two left
    // out of the registry.
    for (const Case& c : {Case{2, 2, L"0.000000", L"0", L"Your internet settings are optimal."},
                          Case{2, 1, L"1.000000", L"1", L"1 internet setting is not optimal."},
                          Case{150, 0, L"100.000000", L"150", L"150 internet settings are not optimal."}})
    {
        WriteNumbered(c.settings, c.optimal);
        const std::wstring output = Host({L"check"});
        EXPECT_EQ(LineField(output, L"level"), c.level) << output;
        EXPECT_EQ(LineField(output, L"text"), c.text);
        EXPECT_EQ(LineField(output, L"description"), c.description);
    }
}

// Settings that a resolve cannot change are counted in the description but leave the level at 0,
// for the check and the resolve alike.
TEST_F(NetboostDll, SettingsInReadOnlyFilesAreReportedAsNotChangeableNeverAsOptimal)
{
    struct Case
    {
        int files;
        const wchar_t* description;
    };
    for (const Case& c :
         {Case{1, L"1 internet setting is not optimal and cannot be changed: its file is read-only."},
          Case{2, L"2 internet settings are not optimal and cannot be changed: their files are read-only."}})
    {
        // One registry setting that is optimal, and a text setting on each read-only file beside a decoy.
        std::wstring xml = L"<?xml version=\"1.0\"?>\r\n<netboost><group id=\"group_network\"><cluster id=\"tcp\">"
                           L"<setting type=\"reg\" id=\"a\"><rootkey>HKEY_CURRENT_USER</rootkey><key>" +
                           m_registry.Below(L"Tcp") +
                           L"</key><valuename>a</valuename><value type=\"DWORD\">1</value></setting></cluster>"
                           L"<cluster id=\"files\">";
        std::vector<std::wstring> paths;
        for (int i = 0; i < c.files; ++i)
        {
            const std::wstring name = L"net" + std::to_wstring(i) + L".cfg";
            // The search pattern captures the number, so $1 yields 4 from max_connections=4, which
            // differs from the optimal 16.
            xml += L"<setting type=\"file_regex\" id=\"limit" + std::to_wstring(i) +
                   L"\"><searchPattern>max_connections=(\\d+)</searchPattern><replacePattern>max_connections=16"
                   L"</replacePattern><currentValuePattern>$1</currentValuePattern><optimalValue>16</optimalValue>"
                   L"<addPosition>$</addPosition><addContent>max_connections=16</addContent><path folder=\"" +
                   m_install.PathOf(L"user\\app\\") + L"\" fileName=\"" + name + L"\"></path></setting>";
            m_install.WriteText(L"user\\app\\" + name, L"max_connections=4\n");
            paths.push_back(m_install.PathOf(L"user\\app\\" + name));
            // The attribute comes after the text, since a read-only file could not be written.
            SetFileAttributesW(paths.back().c_str(), FILE_ATTRIBUTE_READONLY);
        }
        // Same content and writable, but named by no setting: a run that reached beyond the named
        // files would turn its 4 into 16.
        m_install.WriteText(L"user\\app\\net.cfg.bak", L"max_connections=4\n");
        m_install.WriteText(L"modules\\Netboost\\IntOptSettings.dat", xml + L"</cluster></group></netboost>\r\n");
        m_install.WriteText(L"modules\\Netboost\\IntOpt_texts.dat", L"<?xml version=\"1.0\"?>\r\n<texts></texts>\r\n");
        SetValue(L"a", 1);

        const std::wstring output = Host({L"check", L"resolve"});
        for (int run : {0, 1})
        {
            EXPECT_EQ(LineField(output, L"level", run), L"0.000000") << output << "nothing a resolve could change";
            EXPECT_EQ(LineField(output, L"description", run), c.description) << output;
        }
        // The attribute is cleared after the comparison because the second case writes net0.cfg
        // again.
        for (const std::wstring& path : paths)
        {
            EXPECT_EQ(ReadWholeFile(path), "max_connections=4\n");
            EXPECT_NE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        EXPECT_EQ(ReadWholeFile(m_install.PathOf(L"user\\app\\net.cfg.bak")), "max_connections=4\n");
    }
}

TEST_F(NetboostDll, ResolveOptimisesAndReportsEachChangedSettingByItsName)
{
    // One trailing colon is dropped from a name in the report, and just one: "Receive window:"
    // becomes "Receive window set to 1", while "Two colons::" keeps its first. "a" and "b" are
    // missing and get changed; "c" is set to 1 beforehand.
    WriteDataFiles({{L"a", L"Receive window:"}, {L"b", L"Two colons::"}, {L"c", L"Already"}});
    SetValue(L"c", 1);
    const std::wstring output = Host({L"check", L"resolve"});
    EXPECT_EQ(LineField(output, L"text", 1), L"0") << output;
    EXPECT_EQ(Value(L"a"), 1u);
    EXPECT_EQ(Value(L"b"), 1u);
    const std::string report = Report(output);
    EXPECT_NE(report.find("Restore point set: "), std::string::npos) << report;
    EXPECT_NE(report.find("Receive window set to 1"), std::string::npos) << report;
    EXPECT_NE(report.find("Two colons: set to 1"), std::string::npos) << report;
    EXPECT_EQ(report.find("Already"), std::string::npos) << "an optimal setting is not reported";
    EXPECT_NE(report.find("2 internet settings optimised"), std::string::npos) << report;
    // The seventh of the eight fields carries the 2 changed settings.
    EXPECT_EQ(LineField(output, L"statistics"), L"0#0#0#0#0#0#2#0");
}

TEST_F(NetboostDll, AResolveCancelledAfterItsChangesPutsBackOnlyItsOwn)
{
    WriteDataFiles({{L"a", L"A"}, {L"b", L"B"}});
    SetValue(L"b", 1);
    (void)Host({L"check", L"resolve"}); // an earlier run optimises "a"
    ASSERT_EQ(Value(L"a"), 1u);
    // 7 is neither optimal nor missing, so the end value tells the outcomes apart: 7 means put
    // back, 1 left changed, 0xFFFFFFFF deleted.
    SetValue(L"b", 7);
    // The limit starts at 1000 in the host, so the check runs through; after cancel-at, progress
    // of 75 percent or more is answered with a stop. The second process begins with "a" already
    // optimal, so "b" is the one change it has to undo.
    const std::wstring output = Host({L"check", L"cancel-at", L"75", L"resolve"});
    EXPECT_EQ(Value(L"b"), 7u) << output;
    EXPECT_EQ(Value(L"a"), 1u) << "an earlier run's change stays";
    const std::string report = Report(output);
    EXPECT_EQ(report.find("optimised"), std::string::npos) << "no result line: " << report;
    EXPECT_NE(report.find("No restore point could be set: "), std::string::npos) << report;
}

TEST_F(NetboostDll, ARefusedRestorePointChangesNothing)
{
    WriteDataFiles({{L"a", L"A"}});
    // Takes the place of the fixture's "0 42" in this test: answer 2 makes the resolve stop before
    // it writes, so its block still counts 1 setting.
    const ScopedEnvironmentVariable stop(L"ALTIVO_NETBOOST_RESTORE", L"2 0");
    const std::wstring output = Host({L"check", L"resolve"});
    EXPECT_EQ(LineField(output, L"text", 1), L"1") << output;
    EXPECT_EQ(Value(L"a"), 0xFFFFFFFFu) << "still missing";
}

TEST_F(NetboostDll, RunningFirefoxIsClosedOnOkAndCancelLeavesEverything)
{
    WriteDataFiles({{L"a", L"A"}});
    m_install.AddFile(L"dummy_browser.exe", L"browser\\firefox.exe");
    // Cancel has to come first: it leaves "a" missing, which the ok round then changes to 1. The
    // other way round, the cancel round would find "a" already optimal.
    for (const bool ok : {false, true})
    {
        const ScopedEnvironmentVariable answer(L"ALTIVO_NETBOOST_CLOSE", ok ? L"ok" : L"cancel");
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::wstring command = L"\"" + m_install.PathOf(L"browser\\firefox.exe") + L"\"";
        ASSERT_TRUE(
            TestSupport::StartProcess(nullptr, command.data(), false, CREATE_NO_WINDOW, nullptr, &startup, &process));
        const std::wstring output = Host({L"check", L"resolve"});
        EXPECT_NE(output.find(L"box: "), std::wstring::npos) << output;
        // The resolve ends the browser; one left running would never end by itself.
        const bool ended = WaitForSingleObject(process.hProcess, ok ? TestSupport::kHangGuardMs : 0) == WAIT_OBJECT_0;
        // After ok the wait allows the browser time to go; after cancel its timeout is 0, a mere
        // look at whether the process still runs.
        EXPECT_EQ(ended, ok) << output;
        EXPECT_EQ(Value(L"a"), ok ? 1u : 0xFFFFFFFFu) << output;
        if (!ended)
            TerminateProcess(process.hProcess, 0);
        // TerminateProcess returns before the process is gone, so its end is awaited here;
        // otherwise the next round could start with the old browser still running.
        WaitForSingleObject(process.hProcess, TestSupport::kHangGuardMs);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

TEST_F(NetboostDll, TheClustersGetTheirIconsInTheUserContentFolder)
{
    // The clusters are built by the first check, in a host that never started GDI+ itself.
    m_install.AddFile(L"fixtures\\softrefresh\\alpha_probe.exe", L"programs\\alpha_probe.exe");
    WriteDataFiles({{L"a", L"A"}}, m_install.PathOf(L"programs\\alpha_probe.exe"));
    const std::wstring output = Host({L"check"});
    const std::wstring png = m_install.PathOf(L"user\\InternetOptimizer\\tcp.png");
    EXPECT_NE(GetFileAttributesW(png.c_str()), INVALID_FILE_ATTRIBUTES) << output;
    // The first four bytes of the PNG signature. The hex escape ends at P, which is no hex digit,
    // so the literal is four characters long.
    EXPECT_EQ(ReadWholeFile(png).compare(0, 4, "\x89PNG"), 0);
}

TEST_F(NetboostDll, WithoutItsSettingsFileTheModuleSaysItIsDamaged)
{
    // WriteDataFiles was not called. Both commands still return and print their blocks: level 0
    // with a description of the damage, while the log names the missing file.
    const std::wstring output = Host({L"check", L"resolve"});
    EXPECT_EQ(LineField(output, L"level"), L"0.000000") << output;
    EXPECT_NE(LineField(output, L"description").find(L"damaged"), std::wstring::npos) << output;
    EXPECT_NE(m_install.TraceLog().find(L"SettingsFile NOT found"), std::wstring::npos);
}
