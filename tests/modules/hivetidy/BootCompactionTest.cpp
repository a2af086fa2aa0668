// The engine's Clean mode arming the boot-time compaction on planted hives,
// with a sandbox key standing in for SYSTEM (Session Manager, Select,
// MountedDevices), sandbox system and Windows folders, and Wine's own Task
// Scheduler; then the Init of the same boot and of the next one.
#include "modules/hivetidy/engine/HiveAnalysisEngine.h"

#include "modules/hivetidy/setup/BootExecuteValue.h"
#include "modules/hivetidy/task/MonitoringTask.h"
#include "modules/hivetidy/task/UniTask.h"
#include "tests/modules/hivetidy/HiveFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

using namespace hivetidy;
using namespace HivetidyTest;
using TestSupport::ReadWholeFile;

namespace
{
// Two different boot signatures. Handing the engine one or the other through Options stages a
// start in the same boot or in a later one.
constexpr int64_t kThisBoot = 27000000;
constexpr int64_t kNextBoot = 27009999;

// Maps each file name in a folder to its bytes, so that two snapshots compare with one equality
// check. The folder must end in a backslash, because names are appended directly. Subfolders are
// skipped, and a folder that cannot be listed gives an empty map.
std::map<std::wstring, std::string> Contents(const std::wstring& folder)
{
    std::map<std::wstring, std::string> files;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return files;
    // FindFirstFileW has already delivered an entry, so the body runs before FindNextFileW is
    // asked for another.
    do
    {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files[found.cFileName] = ReadWholeFile(folder + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// A missing file, section or key gives "(none)". Tests compare with that text to show that a value
// was not written.
std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[512] = {};
    GetPrivateProfileStringW(section, key, L"(none)", value, 512, file.c_str());
    return value;
}

// Each test gets its own folders, registry branch and task name, while the planted hives are
// shared by the suite. Nothing may therefore rely on a change another test made to the sandbox.
class BootCompaction : public testing::Test
{
  public:
    BootCompaction()
    {
        m_root.CreateFolder(L"content");
        m_root.CreateFolder(L"module");
        m_root.CreateFolder(L"system32");
        m_root.CreateFolder(L"windows");
        // The image name goes with the version that Options reports, 6.1 on 64 bits. A version
        // without a planted image makes the set-up fail, which a later test uses.
        m_root.Create(L"module\\BootcompactWin7_64.exe", "MZ image");
        // Any program with a version resource stands in for the follow-up program.
        CopyFileW((TestSupport::ProgramFolder() + L"testdata\\regtools\\regtools_fixture_full.dll").c_str(),
                  m_root.Path(L"module\\VorEvurezTask.exe").c_str(), FALSE);
        // The decoys are files the engine did not put there. They have to survive the tidying
        // unchanged.
        m_root.Create(L"system32\\autochk.exe", "MZ decoy");
        m_root.Create(L"windows\\notepad.exe", "MZ decoy");
        // Windows' own entry is there from the start, so a test can tell adding to the list from
        // overwriting it.
        SetBootExecute(JoinMultiString({L"autocheck autochk *"}));
        const DWORD current = 1;
        m_system.SetValue(L"SYSTEM\\Select", L"Current", REG_DWORD, &current, sizeof(current));
        // The three names share the same data, so they differ in name alone. Only C: is expected
        // among the volumes written for the boot program.
        const BYTE signature[12] = {0x4D, 0x2A, 0x11, 0x07, 0, 0x7E, 0, 0, 0, 0, 0, 0};
        for (const wchar_t* name : {L"\\DosDevices\\C:", L"\\DosDevices\\Z:", L"\\??\\Volume{1f4f9a3c-0000-0000}"})
            m_system.SetValue(L"SYSTEM\\MountedDevices", name, REG_BINARY, signature, sizeof(signature));
    }
    // Runs even when a test stops halfway, because the task lives in the scheduler and not in the
    // sandbox. The result is ignored: after a tidied or failed set-up there is no task left to
    // delete.
    ~BootCompaction() override { (void)CUniTask::DeleteTask(m_task.c_str()); }

    // The hives are planted once for the suite and only released after its last test.
    static void SetUpTestSuite() { s_hives = new PlantedHives; }
    static void TearDownTestSuite()
    {
        delete s_hives;
        s_hives = nullptr;
    }

    // Points the engine at the sandbox for everything it would otherwise take from the machine:
    // registry, folders, task name, Windows version and boot signature. Passing another signature
    // is how a test moves on to the next boot.
    [[nodiscard]] EngineOptions Options(int64_t boot = kThisBoot)
    {
        std::wstring content = m_root.Path(L"content");
        EngineOptions options = s_hives->Options(content);
        options.bootSignature = [boot] { return boot; };
        // The SYSTEM branch is looked up below the current user's key, so the real one under the
        // local machine is left alone and no elevated rights are needed.
        options.systemRoot = HKEY_CURRENT_USER;
        options.systemKey = m_system.Below(L"SYSTEM");
        options.systemFolder = m_root.Path(L"system32");
        options.windowsFolder = m_root.Path(L"windows");
        options.moduleFolder = m_root.Path(L"module");
        options.taskName = m_task;
        options.windowsVersion = [](unsigned& major, unsigned& minor, bool& windows64) {
            major = 6;
            minor = 1;
            windows64 = true;
            return true;
        };
        // The planted images are a few bytes of text without a signature, so each file that could
        // be opened is accepted here.
        options.trusted = [](const std::wstring&, HANDLE file) { return file != INVALID_HANDLE_VALUE; };
        // Records the command line instead of starting a program. The lambda holds the fixture's
        // address, so the options must not be used after the fixture is gone.
        options.runFollowUp = [this](const std::wstring& path, const std::wstring& parameters) {
            // Whether Bootcompact's files were still in the system folder when it ran.
            m_runs.push_back(path + L" " + parameters + L" | " +
                             std::to_wstring(Contents(m_root.Path(L"system32\\")).size()));
            return true;
        };
        return options;
    }
    // The byte count adds no terminator, so the list has to bring its own closing null characters.
    void SetBootExecute(const std::wstring& list) const
    {
        m_system.SetValue(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"BootExecute", REG_MULTI_SZ,
                          list.data(), static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    // A value that cannot be read becomes a text of its own, so snapshots taken before and after a
    // run still compare.
    [[nodiscard]] std::wstring BootExecute() const
    {
        std::wstring stored;
        const BootExecuteKey key{HKEY_CURRENT_USER,
                                 m_system.Below(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager")};
        return ReadBootExecute(key, stored) == ERROR_SUCCESS ? stored : L"(unreadable)";
    }
    [[nodiscard]] std::wstring SettingsFile() const { return m_root.Path(L"content\\VorEvurezDll\\VorEvurezDll.cfg"); }
    [[nodiscard]] bool Exists(const std::wstring& relative) const
    {
        return GetFileAttributesW(m_root.Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    static PlantedHives* s_hives;
    const TestSupport::SandboxFolder m_root;
    const TestSupport::RegistrySandbox m_system;
    // The process id keeps test runs at the same time from deleting or finding each other's task
    // in the shared scheduler.
    const std::wstring m_task = L"AltivoBootCompaction " + std::to_wstring(GetCurrentProcessId());
    std::vector<std::wstring> m_runs;
};
PlantedHives* BootCompaction::s_hives = nullptr;
} // namespace

// One compaction is followed through three engines: the first arms it, the second starts in the
// same boot and changes nothing, the third starts with another boot signature and clears up. Each
// phase needs what the one before left on disk, in the registry and in the scheduler.
TEST_F(BootCompaction, CleanArmsItAllAndOnlyTheNextBootsInitTidiesUp)
{
    // Kept outside the block because file names derived from the session id are still needed after
    // the first engine is gone.
    std::wstring session;
    std::wstring config;
    {
        HiveAnalysisEngine engine;
        ASSERT_TRUE(engine.Init(Options()));
        session = engine.SessionId();
        config = L"Bootcompact " + session + L".cfg";
        engine.mode = kModeClean;
        // The result is a set of flags, and both must be there: the entry for the boot and the
        // task that follows it up.
        ASSERT_EQ(engine.Run(), kBootCompactionRegistered | kFollowUpTaskRegistered) << ReadBytes(engine.LogFile());
        EXPECT_EQ(engine.settings.rebootPrepared, 3);
        EXPECT_NE(ReadBytes(engine.LogFile()).find("defragmentation initiated (3)"), std::string::npos);
        engine.DeInit();
    }
    // Read from the file after the engine has ended, so these values are what a later start will
    // find.
    EXPECT_EQ(Profile(SettingsFile(), L"Session", L"RebootPrepared"), L"3");
    EXPECT_EQ(Profile(SettingsFile(), L"Session", L"LastSessionID"), session);
    // The list as it was before arming is kept in the settings, entry by entry.
    EXPECT_EQ(Profile(SettingsFile(), L"PreviousBootExecute", L"Entry00"), L"autocheck autochk *");
    // The new entry goes after the existing one and names the configuration file of this session.
    EXPECT_EQ(BootExecute(), JoinMultiString({L"autocheck autochk *", L"Bootcompact.exe " + config}));
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"system32\\Bootcompact.exe")), "MZ image");
    EXPECT_TRUE(Exists(L"windows\\VorEvurezTask.exe"));
    EXPECT_TRUE(IsMonitoringTaskPresent(m_task));

    // The machine's own values in the file Bootcompact reads: the volumes whose
    // link resolves (Z: was removed from this prefix), the control set, the mode.
    const std::wstring written = m_root.Path(L"system32\\" + config);
    // The configuration exists twice with the same bytes, in the system folder and beside the
    // settings.
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"content\\VorEvurezDll\\" + config)), ReadWholeFile(written));
    wchar_t device[MAX_PATH] = {};
    // The expected device name is asked from the system, since it differs between machines.
    ASSERT_NE(QueryDosDeviceW(L"C:", device, MAX_PATH), 0u);
    EXPECT_EQ(Profile(written, L"Volumes", L"NtName00"), device);
    EXPECT_EQ(Profile(written, L"Volumes", L"DosName00"), L"C:");
    EXPECT_EQ(Profile(written, L"Volumes", L"DosName01"), L"(none)");
    EXPECT_EQ(Profile(written, L"Session", L"ControlSet"), L"1");
    EXPECT_EQ(Profile(written, L"Session", L"Mode"), L"RegCompact");
    // Only the first 15 characters, the length of the prefix, are compared, because what follows
    // depends on the user.
    EXPECT_EQ(Profile(written, L"HiveFiles", L"KeyName00").substr(0, 15), L"\\REGISTRY\\USER\\");
    EXPECT_EQ(ReadWholeFile(written).find("REGISTRY\\A\\"), std::string::npos) << "no application hive";

    // Another start in the same boot: the compaction stays armed, nothing moves.
    {
        // A fresh engine with the same signature reads the 3 back from the settings. Files, task
        // and an empty m_runs then show that the tidying has not begun.
        HiveAnalysisEngine engine;
        ASSERT_TRUE(engine.Init(Options()));
        EXPECT_EQ(engine.settings.rebootPrepared, 3);
        engine.DeInit();
    }
    EXPECT_TRUE(Exists(L"system32\\" + config));
    EXPECT_TRUE(IsMonitoringTaskPresent(m_task));
    EXPECT_TRUE(m_runs.empty());

    // The next boot: Bootcompact ran and left its log; the first start tidies.
    m_root.Create(L"system32\\Bootcompact " + session + L".log", "boot log");
    {
        HiveAnalysisEngine engine;
        // Only the boot signature differs from the start before, and that alone turns the armed
        // state into one to be cleared: rebootPrepared goes from 3 to 0.
        ASSERT_TRUE(engine.Init(Options(kNextBoot)));
        EXPECT_EQ(engine.settings.rebootPrepared, 0);
        EXPECT_NE(ReadBytes(engine.LogFile()).find("Success: delete monitoring task"), std::string::npos);
        engine.DeInit();
    }
    // The configuration and the boot log are moved, not just deleted: both are found in the Log
    // folder and are gone from the system folder.
    EXPECT_TRUE(Exists(L"content\\VorEvurezDll\\Log\\" + config));
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"content\\VorEvurezDll\\Log\\Bootcompact " + session + L".log")), "boot log");
    EXPECT_FALSE(Exists(L"system32\\" + config));
    EXPECT_FALSE(Exists(L"system32\\Bootcompact " + session + L".log"));
    EXPECT_FALSE(IsMonitoringTaskPresent(m_task));
    // Exactly one run is expected, from the next boot's Init. The recorded text also proves that
    // the program was started from the Windows folder with the task's name.
    ASSERT_EQ(m_runs.size(), 1u);
    EXPECT_EQ(m_runs.front(), m_root.Path(L"windows\\VorEvurezTask.exe /Name: \"") + m_task + L"\" | 4")
        << "run while the file its entry names was still there (image, file, log, decoy)";
    EXPECT_FALSE(Exists(L"windows\\VorEvurezTask.exe"));
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"windows\\notepad.exe")), "MZ decoy");
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"system32\\autochk.exe")), "MZ decoy");
}

// Whatever step fails, Run returns 0 and the system must look as it did before: same files, same
// boot list, no task and no prepared state in the settings.
TEST_F(BootCompaction, AFailedSetUpArmsNothing)
{
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and get the fixture and
        // the options as arguments.
        void (*inject)(BootCompaction&, EngineOptions&);
    };
    const Case cases[] = {
        {"BootExecute of the wrong type",
         [](BootCompaction& t, EngineOptions&) {
             const std::wstring text = L"autocheck autochk *";
             // A plain string needs its terminator counted, hence the + 1 that SetBootExecute does
             // without.
             t.m_system.SetValue(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"BootExecute", REG_SZ,
                                 text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
         }},
        {"no image for this Windows",
         [](BootCompaction&, EngineOptions& options) {
             // Only an image for 6.1 on 64 bits is planted, so 5.0 on 32 bits finds none.
             options.windowsVersion = [](unsigned& major, unsigned& minor, bool& windows64) {
                 major = 5;
                 minor = 0;
                 windows64 = false;
                 return true;
             };
         }},
        {"no current control set",
         [](BootCompaction& t, EngineOptions&) {
             RegDeleteKeyValueW(HKEY_CURRENT_USER, t.m_system.Below(L"SYSTEM\\Select").c_str(), L"Current");
         }},
    };
    for (const Case& c : cases)
    {
        EngineOptions options = Options();
        c.inject(*this, options);
        // The snapshots are taken after the fault is planted, so the comparison below sees only
        // what the engine itself changed.
        const auto system = Contents(m_root.Path(L"system32\\"));
        const auto windows = Contents(m_root.Path(L"windows\\"));
        const std::wstring bootExecute = BootExecute();
        HiveAnalysisEngine engine;
        // Init still succeeds with the fault in place; the failure shows up in Run.
        ASSERT_TRUE(engine.Init(options)) << c.what;
        engine.mode = kModeClean;
        EXPECT_EQ(engine.Run(), 0) << c.what;
        EXPECT_EQ(engine.settings.rebootPrepared, 0) << c.what;
        EXPECT_NE(ReadBytes(engine.LogFile()).find("defragmentation initiation failed"), std::string::npos) << c.what;
        engine.DeInit();
        EXPECT_EQ(Contents(m_root.Path(L"system32\\")), system) << c.what;
        EXPECT_EQ(Contents(m_root.Path(L"windows\\")), windows) << c.what;
        EXPECT_EQ(BootExecute(), bootExecute) << c.what;
        EXPECT_FALSE(IsMonitoringTaskPresent(m_task)) << c.what;
        // The key must be absent altogether, not set to 0, so a later start finds no trace of an
        // attempt.
        EXPECT_EQ(Profile(SettingsFile(), L"Session", L"RebootPrepared"), L"(none)") << c.what;
    }
}

// With a later boot signature and a follow-up program in the Windows folder, Init has something it
// could clear away. The lockout held by another party has to stop it, since the program may belong
// to an arming still in progress.
TEST_F(BootCompaction, AnInitWithoutTheLockoutRemovesNoJobOrProgramAnotherEngineMayBeArming)
{
    m_root.Create(L"windows\\VorEvurezTask.exe", "MZ being armed");
    const EngineOptions options = Options(kNextBoot);
    {
        // Holds the lockout under the name the engine will ask for. Declared before the engine, it
        // is released only after the engine is gone.
        const HeldLockout other(options.lockoutName);
        HiveAnalysisEngine engine;
        // A missing lockout is no failure of Init; it skips the tidying and logs that it did.
        EXPECT_TRUE(engine.Init(options));
        EXPECT_NE(ReadBytes(engine.LogFile()).find("nothing tidied without the lockout"), std::string::npos);
        engine.DeInit();
    }
    EXPECT_TRUE(m_runs.empty());
    // The same bytes show that the program was neither deleted nor replaced.
    EXPECT_EQ(ReadWholeFile(m_root.Path(L"windows\\VorEvurezTask.exe")), "MZ being armed");
}
