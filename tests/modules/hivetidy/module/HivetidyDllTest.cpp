// The registry compaction module through its DLL's entry points, on planted
// hives: the figure of a scan and its reuse, the texts of a stored figure, its
// ageing after a compaction, a pending compaction, the resolve with and
// without a Windows Update restart, and an engine that cannot work.
#include "framework/include/ModuleTypes.h"
#include "tests/modules/hivetidy/HiveFixture.h"

#include "foundation/registry/Registry.h"
#include "modules/hivetidy/task/UniTask.h"
#include "tests/support/InstallFixture.h"
#include "tests/support/LineMatch.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace HivetidyTest;
using TestSupport::ReadWholeFile;

namespace
{
// The clock in seconds and the hour number reach the module through separate variables. A test
// that moves time on by days has to move both, because a figure is also repeated within one hour.
constexpr int64_t kNow = 1800000000;
constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 500000;
// Without the test's size seam the hive C file counts with its real size:
// A +25.00 %, C +33.64 %, E adds 0, over three hives.
constexpr double kPlantedLevel = 19.54;

// Reads the level from the n-th result block the host printed, counting from 0. Text that is no
// number also reads as 0.0, so tests expecting a zero level check the state or a text beside it.
double Level(const std::wstring& output, size_t n = 0)
{
    return std::wcstod(LineField(output, L"level", n).c_str(), nullptr);
}

// Sets an environment variable for the host runs started during its lifetime. The destructor
// removes the variable and does not bring back an earlier value: after an inner object replaces
// one of the fixture's variables and ends, the variable is unset, and a later host run needs it
// set again.
class ScopedVariable
{
  public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        SetEnvironmentVariableW(m_name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const wchar_t* m_name;
};

// Each test gets its own registry sandbox and its own installation, while the planted hives are
// shared by the suite. The variables point the module at them and fix its clock, hour and boot
// signature, so state carries over between the host runs of one test but not from test to test.
class HivetidyDll : public testing::Test
{
  protected:
    // The initialisers already use s_hives and m_registry: the suite's setup has to run first, and
    // m_registry has to stay declared ahead of the variables. The process id in the lockout name
    // keeps test processes running side by side apart.
    HivetidyDll()
        : m_hiveList(L"ALTIVO_HIVETIDY_HIVELIST", s_hives->registry.Below(L"hivelist")),
          m_settings(L"ALTIVO_HIVETIDY_SETTINGS", m_registry.Below(L"Settings")),
          m_update(L"ALTIVO_HIVETIDY_UPDATE", m_registry.Below(L"SOFTWARE")),
          m_lockout(L"ALTIVO_HIVETIDY_LOCKOUT",
                    L"Local\\AltivoTest Hivetidy Lockout " + std::to_wstring(GetCurrentProcessId())),
          m_now(L"ALTIVO_HIVETIDY_NOW", std::to_wstring(kNow)), m_hour(L"ALTIVO_HIVETIDY_HOUR", std::to_wstring(kHour)),
          m_boot(L"ALTIVO_HIVETIDY_BOOT", L"27000000")
    {
        m_install.AddFile(L"hivetidy_host.exe", L"hivetidy_host.exe");
        // The host loads the module by this relative path, so the DLL must lie at the same place
        // below the installation.
        m_install.AddFile(L"testdata\\Hivetidy\\Hivetidy.dll", L"modules\\Hivetidy\\Hivetidy.dll");
        m_install.AddFile(L"RuVizuva.dll", L"RuVizuva.dll");
        m_install.AddFile(L"RizoduvavUruziva32.dll", L"RizoduvavUruziva32.dll");
        m_install.AddFile(L"fixtures\\hivetidy\\Texts.ini", L"language\\Texts.ini");
        std::filesystem::create_directories(m_install.PathOf(L"user"));
        // The engine's folder is created below this path, which is where EngineFolder looks for
        // its log and settings.
        m_install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=" + m_install.PathOf(L"user") + L"\\\r\n");
        m_registry.CreateKey(L"Settings");
    }

    // Built once for the suite, before the first fixture object, whose constructor reads it. The
    // tests only read these hives; what they change goes into their own sandbox.
    static void SetUpTestSuite() { s_hives = new PlantedHives; }
    static void TearDownTestSuite()
    {
        delete s_hives;
        s_hives = nullptr;
    }

    // Runs all commands in one host process, on one module object. Two calls therefore stand for
    // two processes, which share only what the registry and the engine's folder keep.
    std::wstring Host(const std::vector<std::wstring>& commands) const
    {
        return m_install.Run(L"hivetidy_host.exe", commands);
    }
    std::wstring EngineFolder() const { return m_install.PathOf(L"user\\VorEvurezDll"); }
    // Joins all files of the log folder, so the text covers every host run of the test so far. If
    // the folder does not exist, the error code overload yields an empty range and the log is
    // empty instead of an exception being thrown.
    std::string EngineLog() const
    {
        std::string log;
        std::error_code error;
        for (const auto& file : std::filesystem::directory_iterator(EngineFolder() + L"\\Log", error))
            log += ReadWholeFile(file.path().wstring());
        return log;
    }
    // Counts the engine runs of one mode by their log lines. The number adds up over all host runs
    // of the test: a second scan makes it 2, also when it happened in a later process. With no log
    // it is 0.
    size_t Runs(const char* mode) const
    {
        const std::string log = EngineLog();
        const std::string line = std::string("mode: ") + mode;
        size_t runs = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++runs;
        return runs;
    }
    // The module's registry values, as CRegistrySettings keeps them.
    CRegistry& Settings()
    {
        // Opened at first use and then kept, so the same key object serves the writes before a
        // host run and the reads after it.
        if (!m_settingsKey.HasKey())
        {
            (void)m_settingsKey.SetRootKey(HKEY_CURRENT_USER);
            m_settingsKey.SetView(1);
            (void)m_settingsKey.SetKey(KvString(m_registry.Below(L"Settings").c_str()), true);
        }
        return m_settingsKey;
    }
    void WriteEngineSetting(const wchar_t* section, const wchar_t* key, const std::wstring& value) const
    {
        // WritePrivateProfileStringW creates a missing file but no missing folder, and before the
        // first host run the engine has not made its folder yet.
        std::filesystem::create_directories(EngineFolder());
        WritePrivateProfileStringW(section, key, value.c_str(), (EngineFolder() + L"\\VorEvurezDll.cfg").c_str());
    }

    static PlantedHives* s_hives;
    const TestSupport::RegistrySandbox m_registry;
    // Members are built in this order and destroyed in reverse: the variables go first, the
    // sandbox they point into goes last.
    InstallFixture m_install;
    CRegistry m_settingsKey;
    const ScopedVariable m_hiveList, m_settings, m_update, m_lockout, m_now, m_hour, m_boot;
};
PlantedHives* HivetidyDll::s_hives = nullptr;
} // namespace

// The host holds one reference of its own, so the create command brings the count to 2 on the same
// object. The destroy command drops one, and the host releases the rest before it ends; only then
// are the settings complete enough to read.
TEST_F(HivetidyDll, OneObjectPerProcessAndTheLastReleaseWritesTheSettings)
{
    const std::wstring output = Host({L"create", L"check", L"destroy"});
    EXPECT_EQ(LineField(output, L"refs"), L"2") << output;
    EXPECT_EQ(LineField(output, L"same"), L"1");
    const std::string settings = ReadWholeFile(EngineFolder() + L"\\VorEvurezDll.cfg");
    EXPECT_NE(settings.find("LastKeyCount=7"), std::string::npos) << settings;
    // The engine keeps the figure in hundredths: 1954 for the level 19.54.
    EXPECT_NE(settings.find("LastFragmentation=1954"), std::string::npos) << settings;
    // The hour of the measurement, kHour as given by the variable, not a time in seconds.
    EXPECT_NE(settings.find("LastMeasured=500000"), std::string::npos) << settings;
    const std::string log = EngineLog();
    EXPECT_EQ(log.find("DeInit"), log.rfind("DeInit")) << "one engine, ended once";
}

// The limit is tried from both sides: at 13 days the stored figure is shown, at exactly 14 days a
// new scan runs.
TEST_F(HivetidyDll, AScanIsStoredAndTwoChecksWithinFourteenDaysRunOneScan)
{
    const std::wstring output = Host({L"check", L"check"});
    EXPECT_EQ(LineField(output, L"state"), L"1") << output;
    EXPECT_NEAR(Level(output), kPlantedLevel, 1e-9);
    // The short text cuts the level to whole percents, so 19.54 gives 19 and not 20.
    EXPECT_EQ(LineField(output, L"text"), L"19%");
    EXPECT_EQ(LineField(output, L"description"), L"Your registry files waste room.");
    EXPECT_NE(LineField(output, L"details").find(L"About 19 percent"), std::wstring::npos);
    EXPECT_NEAR(Level(output, 1), kPlantedLevel, 1e-9) << "the second check reports the same figure";
    EXPECT_EQ(LineField(output, L"progress"), L"100.00");
    EXPECT_EQ(LineField(output, L"progress", 1), L"100.00");
    // The module's own store, apart from the engine's settings file: the scan time in seconds and
    // the figure in hundredths.
    EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_TIME", 0), kNow);
    EXPECT_EQ(Settings().ReadDword(L"VOREVUREZ_RES", 0), 1954u);
    EXPECT_EQ(Runs("Scan"), 1u);

    // A later process in another hour, 13 days on: the stored figure, no scan.
    {
        const ScopedVariable later(L"ALTIVO_HIVETIDY_NOW", std::to_wstring(kNow + 13 * kDay));
        // 13 days are 312 hours. Without moving the hour, the engine's figure for the current hour
        // could answer, and the stored figure would not be tested.
        const ScopedVariable hour(L"ALTIVO_HIVETIDY_HOUR", std::to_wstring(kHour + 13 * 24));
        EXPECT_NEAR(Level(Host({L"check"})), kPlantedLevel, 1e-9);
        EXPECT_EQ(Runs("Scan"), 1u);
    }
    // Fourteen days on, the hives are measured again.
    const ScopedVariable later(L"ALTIVO_HIVETIDY_NOW", std::to_wstring(kNow + 14 * kDay));
    const ScopedVariable hour(L"ALTIVO_HIVETIDY_HOUR", std::to_wstring(kHour + 14 * 24));
    (void)Host({L"check"});
    // One scan from the first host run and one from this; the run at 13 days added none.
    EXPECT_EQ(Runs("Scan"), 2u);
}

TEST_F(HivetidyDll, AScanThatCouldNotRunIsShownAsNotAnalysedAndNotKept)
{
    // Replaces the fixture's list with a key that was never created, so opening the list fails
    // with code 2, file not found.
    const ScopedVariable missing(L"ALTIVO_HIVETIDY_HIVELIST", m_registry.Below(L"no hive list"));
    const std::wstring output = Host({L"check"});
    // A check that did not happen: its row says so in place of the all-clear of a 0.
    EXPECT_EQ(LineField(output, L"state"), std::to_wstring(ModuleState::kCheckAborted)) << output;
    EXPECT_EQ(Level(output), 0.0);
    EXPECT_EQ(LineField(output, L"text"), L"Unknown");
    EXPECT_EQ(LineField(output, L"details"), L"The registry files were not analysed.");
    EXPECT_EQ(LineField(output, L"progress"), L"100.00") << "a host's bar ends at its end";
    // The default of -1 comes back only if the value is absent, which proves that nothing was
    // stored, not even a 0.
    EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_TIME", -1), -1) << "a later check scans";
    EXPECT_NE(EngineLog().find("RegOpenKey - hivelist failed (2)"), std::string::npos);
}

TEST_F(HivetidyDll, AListWhoseFilesDoNotOpenIsNotKeptAndDriveLinkFilesAreMeasured)
{
    const std::wstring fileA = s_hives->HiveFile(L"HIVEA");
    const TestSupport::RegistrySandbox lists;
    ASSERT_TRUE(lists.SetString(L"gone", s_hives->HiveName(L"HiveA").c_str(), L"\\??\\" + fileA + L".gone"));
    ASSERT_TRUE(lists.SetString(L"gone", s_hives->HiveName(L"HiveE").c_str(), DevicePathOf(fileA + L".gone")));
    ASSERT_TRUE(lists.SetString(L"links", s_hives->HiveName(L"HiveA").c_str(), L"\\??\\" + fileA));
    {
        const ScopedVariable gone(L"ALTIVO_HIVETIDY_HIVELIST", lists.Below(L"gone"));
        const std::wstring output = Host({L"check", L"check"});
        // Both checks run in one process, so the second would show it if the failed first one had
        // left a figure behind.
        for (size_t n = 0; n < 2; ++n)
        {
            EXPECT_EQ(LineField(output, L"state", n), std::to_wstring(ModuleState::kCheckAborted)) << output;
            EXPECT_EQ(Level(output, n), 0.0);
            EXPECT_EQ(LineField(output, L"text", n), L"Unknown");
            EXPECT_EQ(LineField(output, L"description", n), L"The size of the registry files could not be measured.");
            EXPECT_EQ(LineField(output, L"progress", n), L"100.00") << "a host's bar ends at its end";
        }
        // In the test of a successful scan the same two commands give 1.
        EXPECT_EQ(Runs("Scan"), 2u) << "nothing stored, so the next check scans again";
        EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_TIME", -1), -1);
        // 4242 is an arbitrary default that no scan here produces; getting it back means the value
        // does not exist.
        EXPECT_EQ(Settings().ReadDword(L"VOREVUREZ_RES", 4242), 4242u);
        const std::string settings = ReadWholeFile(EngineFolder() + L"\\VorEvurezDll.cfg");
        EXPECT_NE(settings.find("LastFragmentation=0"), std::string::npos) << "nothing kept for the hour either";
    }
    const ScopedVariable links(L"ALTIVO_HIVETIDY_HIVELIST", lists.Below(L"links"));
    const std::wstring output = Host({L"check"});
    // Only HiveA is listed, so its 25.00 % is not divided by three as in the planted level.
    EXPECT_NEAR(Level(output), 25.0, 1e-9) << output;
    EXPECT_EQ(Settings().ReadDword(L"VOREVUREZ_RES", 0), 2500u);
}

// Plants the stored values by hand and lets the check work from them alone. The scan time is a
// minute old, far inside the fourteen days, so a scan would be a failure.
TEST_F(HivetidyDll, AStoredFigureShowsItsLevelAndWholePercentsAndAgesAfterACompaction)
{
    struct Case
    {
        const char* what;
        int figure;
        // Seconds between the compaction and kNow; 0 means there was none and is written as 0, not
        // as kNow.
        int64_t solvedAgo;
        double level;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"2534 as it is", 2534, 0, 25.34, L"25%"},
        {"3000 four days after a compaction", 3000, 4 * kDay, 3.0, L"3%"},
        {"2534 one day after a compaction", 2534, 1 * kDay, 0.0, L"0"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(Settings().WriteInt64(L"VOREVUREZ_TIME", kNow - 60));
        ASSERT_TRUE(Settings().WriteDword(L"VOREVUREZ_RES", static_cast<DWORD>(c.figure)));
        ASSERT_TRUE(Settings().WriteInt64(L"VOREVUREZ_LASTSOLVE", c.solvedAgo ? kNow - c.solvedAgo : 0));
        // Each in an hour of its own: within one hour a check shows the hour's figure again.
        const ScopedVariable hour(L"ALTIVO_HIVETIDY_HOUR", std::to_wstring(kHour + (&c - cases)));
        const std::wstring output = Host({L"check"});
        EXPECT_NEAR(Level(output), c.level, 1e-9) << c.what << "\n" << output;
        EXPECT_EQ(LineField(output, L"text"), c.text) << c.what;
        if (c.level > 0)
        {
            // Cuts the percent sign off, since the details spell the word out: 25% is looked up as
            // "About 25 percent".
            const std::wstring whole = std::wstring(c.text).substr(0, std::wstring(c.text).size() - 1);
            EXPECT_NE(LineField(output, L"details").find(L"About " + whole + L" percent"), std::wstring::npos)
                << c.what;
        }
    }
    EXPECT_EQ(Runs("Scan"), 0u);
}

TEST_F(HivetidyDll, APendingCompactionShowsLevelZeroAndTheRestartUntilTheNextBoot)
{
    // The signature has to equal the fixture's boot variable, or the mark below would belong to an
    // earlier start of Windows. Both settings must be written before the host runs.
    WriteEngineSetting(L"Measurement", L"LastBootTimeSignature", L"27000000");
    WriteEngineSetting(L"Session", L"RebootPrepared", L"1");
    const std::wstring output = Host({L"check"});
    EXPECT_EQ(LineField(output, L"state"), L"1") << output;
    EXPECT_EQ(Level(output), 0.0);
    EXPECT_EQ(LineField(output, L"text"), L"0");
    EXPECT_EQ(LineField(output, L"description"), L"Your registry files waste room.");
    EXPECT_EQ(LineField(output, L"details"),
              L"Restart Windows to finish: the registry is compacted while Windows starts.");
    // The pending mark answers the check by itself, without measuring.
    EXPECT_EQ(Runs("Scan"), 0u);

    // After a restart the pending mark is gone and the hives are measured.
    const ScopedVariable boot(L"ALTIVO_HIVETIDY_BOOT", L"27009999");
    EXPECT_NEAR(Level(Host({L"check"})), kPlantedLevel, 1e-9);
    EXPECT_EQ(Runs("Scan"), 1u);
}

// Two signs of a waiting update are tried one after the other: the RebootRequired key, then the
// UpdateExeVolatile value. Either must stop the resolve before the engine runs.
TEST_F(HivetidyDll, AWindowsUpdateRestartBlocksTheResolveWithABoxAndAReportLine)
{
    const DWORD one = 1;
    ASSERT_TRUE(
        m_registry.SetValue(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired",
                            L"{6E0D4C5B-1A2B-4C3D-9E8F-0A1B2C3D4E5F}", REG_DWORD, &one, sizeof(one)));
    const std::wstring output = Host({L"resolve"});
    EXPECT_EQ(LineField(output, L"box"),
              L"Compact|The registry cannot be compacted now.|Restart Windows to finish: the registry is compacted "
              L"while Windows starts.")
        << output;
    EXPECT_EQ(LineField(output, L"state"), std::to_wstring(ModuleState::kResolveAborted));
    const std::string report = ReadWholeFile(LineField(output, L"report"));
    EXPECT_NE(report.find("Registry compaction postponed: Windows Update waits for a restart."), std::string::npos)
        << report;
    EXPECT_EQ(report.find("prepared for the next start"), std::string::npos);
    EXPECT_EQ(Runs("Clean"), 0u) << "nothing prepared";
    // No compaction time may be stored, because a later check would age its figure from it
    // although nothing was compacted.
    EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_LASTSOLVE", -1), -1);

    // The other sign of a waiting update: its volatile state.
    ASSERT_TRUE(m_registry.SetValue(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update",
                                    L"unrelated", REG_DWORD, &one, sizeof(one)));
    RegDeleteTreeW(HKEY_CURRENT_USER,
                   m_registry
                       .Below(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\"
                              L"RebootRequired")
                       .c_str());
    // 1 and 3 are the ends of the blocking range, 0 and 4 lie just outside it.
    for (const DWORD state : {0u, 1u, 3u, 4u})
    {
        ASSERT_TRUE(m_registry.SetValue(L"SOFTWARE\\Microsoft\\Updates", L"UpdateExeVolatile", REG_DWORD, &state,
                                        sizeof(state)));
        const bool blocked = state >= 1 && state <= 3;
        // rfind from position 0 matches only at the start, so this asks whether the box has the
        // title Compact; an unblocked run must not show it.
        EXPECT_EQ(LineField(Host({L"resolve"}), L"box").rfind(L"Compact|", 0) == 0, blocked) << state;
    }
}

// The fixture supplies none of the boot files or system keys that the arming test below sets up,
// so the engine runs its clean mode but prepares nothing. The state is still resolved, and the
// details carry the refusal.
TEST_F(HivetidyDll, AResolveThatPreparesNothingSaysSoAndAgesNothing)
{
    const std::wstring output = Host({L"check", L"resolve", L"check"});
    EXPECT_EQ(LineField(output, L"state", 1), std::to_wstring(ModuleState::kResolved)) << output;
    EXPECT_EQ(LineField(output, L"details", 1), L"The registry cannot be compacted now.");
    EXPECT_EQ(Runs("Clean"), 1u);
    // With no compaction time stored, the third command shows the full 19.54; had one been stored
    // at kNow, ageing would have turned it to 0.
    EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_LASTSOLVE", -1), -1);
    EXPECT_EQ(Settings().ReadInt64(L"VOREVUREZ_TIME", 0), kNow) << "the figure stays valid";
    EXPECT_NEAR(Level(output, 2), kPlantedLevel, 1e-9);
    const std::string report = ReadWholeFile(LineField(output, L"report"));
    EXPECT_EQ(report.find("prepared for the next start"), std::string::npos) << report;
    const std::string settings = ReadWholeFile(EngineFolder() + L"\\VorEvurezDll.cfg");
    // The engine notes its own solve time even so; what must be missing is the mark that makes a
    // check ask for a restart.
    EXPECT_NE(settings.find("LastSolveTime="), std::string::npos) << settings;
    EXPECT_EQ(settings.find("RebootPrepared"), std::string::npos);
}

TEST_F(HivetidyDll, WithoutAUserContentFolderTheCheckEndsUncheckedAndTheResolveIsImpossible)
{
    // Overwrites the path written by the constructor. NULL is plain text in the file and means
    // that there is no folder.
    m_install.WriteText(L"install.cfg", L"[install]\r\nUserContentPath=NULL\r\n");
    const std::wstring output = Host({L"check", L"resolve"});
    EXPECT_EQ(LineField(output, L"state"), std::to_wstring(ModuleState::kCheckAborted)) << output;
    EXPECT_EQ(Level(output), 0.0);
    EXPECT_EQ(LineField(output, L"text"), L"Unknown");
    EXPECT_EQ(LineField(output, L"progress"), L"100.00") << "nothing looked at, and the bar still ends";
    EXPECT_EQ(LineField(output, L"description", 1), L"The registry cannot be compacted now.");
    // The word must not be taken for a relative folder name, and the engine must not fall back to
    // the usual folder either.
    EXPECT_FALSE(std::filesystem::exists(m_install.PathOf(L"NULL\\VorEvurezDll")));
    EXPECT_FALSE(std::filesystem::exists(EngineFolder()));
}

// Works on the real hive list in HKEY_LOCAL_MACHINE, so the process needs the right to set values
// there. One value for a planted hive is added, the module reads the list, and the value is
// removed again.
TEST_F(HivetidyDll, TheSystemsOwnHiveListIsReadAndOnlyTheTestsValuesAreRemoved)
{
    // Without the variable the module turns to the system's own list.
    SetEnvironmentVariableW(L"ALTIVO_HIVETIDY_HIVELIST", nullptr);
    HKEY list = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\hivelist", 0, nullptr, 0,
                              KEY_READ | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &list, nullptr),
              ERROR_SUCCESS);
    // The number of values before and after shows that the test leaves the list at its former
    // size.
    DWORD before = 0;
    RegQueryInfoKeyW(list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &before, nullptr, nullptr, nullptr,
                     nullptr);
    wchar_t device[MAX_PATH] = {};
    ASSERT_NE(QueryDosDeviceW(L"C:", device, MAX_PATH), 0u);
    const std::wstring name = L"\\REGISTRY\\USER\\" + CurrentUserSid() + L"\\" + s_hives->registry.Path() + L"\\HiveA";
    // The list holds device paths, so the drive letter and colon are cut off and replaced by the
    // device behind C:. This fits only if the planted files lie on C:.
    const std::wstring file = std::wstring(device) + s_hives->files.Path(L"config\\HIVEA").substr(2);
    ASSERT_EQ(RegSetValueExW(list, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                             static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const std::wstring output = Host({L"check"});
    // Removed straight after the run and ahead of all checks; an ASSERT placed between setting and
    // deleting could leave the value in the system's list.
    RegDeleteValueW(list, name.c_str());
    DWORD after = 0;
    RegQueryInfoKeyW(list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &after, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(list);
    EXPECT_EQ(after, before);
    // Only the planted hive's own lines: no other hive of this machine has a file.
    EXPECT_NEAR(Level(output), 25.0, 1e-9) << output;
    EXPECT_NE(EngineLog().find("\\HiveA"), std::string::npos);
}

// Gives the engine all it needs to register a compaction, each part redirected into the sandbox or
// the installation. The check in the same process must then ask for the restart instead of
// scanning.
TEST_F(HivetidyDll, AResolveArmsTheCompactionAndTheNextCheckAsksForTheRestart)
{
    const std::wstring sessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    // REG_MULTI_SZ ends each string with a null and the list with another. They are appended as
    // characters because a literal would end at the first one; size() then counts both.
    const std::wstring list = std::wstring(L"autocheck autochk *") + L'\0' + L'\0';
    ASSERT_TRUE(m_registry.SetValue(sessionManager, L"BootExecute", REG_MULTI_SZ, list.data(),
                                    static_cast<DWORD>(list.size() * sizeof(wchar_t))));
    const DWORD current = 1;
    ASSERT_TRUE(m_registry.SetValue(L"SYSTEM\\Select", L"Current", REG_DWORD, &current, sizeof(current)));
    std::filesystem::create_directories(m_install.PathOf(L"system32"));
    std::filesystem::create_directories(m_install.PathOf(L"windows"));
    // The signed images as they ship, checked by the real trust rule.
    m_install.AddFile(L"modules\\Hivetidy\\BootcompactWin7_64.exe", L"modules\\Hivetidy\\BootcompactWin7_64.exe");
    m_install.AddFile(L"modules\\Hivetidy\\VorEvurezTask.exe", L"modules\\Hivetidy\\VorEvurezTask.exe");
    // The process id keeps the task of this run apart from that of another test process.
    const std::wstring task = L"AltivoTest Hivetidy resolve " + std::to_wstring(GetCurrentProcessId());
    // These four must be set before the host starts, as they lead the resolve away from the
    // machine's own SYSTEM key, system folders and task name.
    const ScopedVariable systemKey(L"ALTIVO_HIVETIDY_SYSTEMKEY", m_registry.Below(L"SYSTEM"));
    const ScopedVariable systemFolder(L"ALTIVO_HIVETIDY_SYSTEMDIR", m_install.PathOf(L"system32"));
    const ScopedVariable windowsFolder(L"ALTIVO_HIVETIDY_WINDIR", m_install.PathOf(L"windows"));
    const ScopedVariable taskName(L"ALTIVO_HIVETIDY_TASK", task);

    const std::wstring output = Host({L"resolve", L"check"});
    (void)hivetidy::CUniTask::DeleteTask(task.c_str());
    const std::wstring restart = L"Restart Windows to finish: the registry is compacted while Windows starts.";
    EXPECT_EQ(LineField(output, L"state"), std::to_wstring(ModuleState::kResolved)) << output << EngineLog().c_str();
    EXPECT_EQ(LineField(output, L"details"), restart);
    EXPECT_EQ(Level(output, 1), 0.0);
    EXPECT_EQ(LineField(output, L"details", 1), restart) << "until the next boot";
    EXPECT_EQ(Runs("Scan"), 0u);
    EXPECT_NE(EngineLog().find("defragmentation initiated (3)"), std::string::npos);
    // The image shipped as BootcompactWin7_64.exe is installed under the shorter name.
    EXPECT_TRUE(std::filesystem::exists(m_install.PathOf(L"system32\\Bootcompact.exe")));
    EXPECT_TRUE(std::filesystem::exists(m_install.PathOf(L"windows\\VorEvurezTask.exe")));
    const std::string settings = ReadWholeFile(EngineFolder() + L"\\VorEvurezDll.cfg");
    // The mark holds the same 3 that the log line gives; a later check reads it until the boot
    // signature changes.
    EXPECT_NE(settings.find("RebootPrepared=3"), std::string::npos) << settings;
    EXPECT_NE(ReadWholeFile(LineField(output, L"report")).find("prepared for the next start"), std::string::npos);
}
