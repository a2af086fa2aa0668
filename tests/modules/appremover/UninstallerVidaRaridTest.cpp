// The uninstall vidararid task on a sandbox Uninstall key it watches, a list
// the test hands it for each look, its values in a sandbox settings key, and
// a recording probe as the found program's uninstaller and as the starter.
#include "modules/appremover/vidararid/UninstallerVidaRarid.h"

#include "foundation/paths/InstallConfig.h"
#include "framework/services/NamedSemaphores.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <source_location>
#include <thread>

using namespace appremover;
using software::UninstallEntry;

namespace
{
constexpr int kBad = software::kUninstallCategoryBad;

UninstallEntry Program(const std::wstring& key, int category = software::kUninstallCategoryOrdinary,
                       const wchar_t* maker = L"Some Maker")
{
    UninstallEntry entry;
    entry.ProductKey = key;
    entry.DisplayName = L"Program " + key;
    entry.Category = category;
    entry.Manufacturer = maker;
    return entry;
}

std::vector<UninstallEntry> Programs(int count)
{
    std::vector<UninstallEntry> list;
    for (int i = 1; i <= count; ++i)
        list.push_back(Program(L"k" + std::to_wstring(i)));
    return list;
}

class UninstallerVidaRaridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(registry.CreateKey(L"Uninstall"));
        ASSERT_TRUE(registry.CreateKey(L"Settings"));
        seams.timing = {1, 20, 1, 5};
        seams.watchedKeys = {{HKEY_CURRENT_USER, registry.Below(L"Uninstall"), KEY_WOW64_64KEY},
                             {HKEY_CURRENT_USER, registry.Below(L"NoSuchView"), KEY_WOW64_64KEY}};
        seams.readUninstallList = [this](const std::function<bool()>&) {
            std::lock_guard<std::mutex> held(lock);
            ++looks;
            return view;
        };
        seams.settingsKey = registry.Below(L"Settings");
        seams.mainProgramSemaphore =
            L"AltivoTests-UninstallVidaRarid-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::wstring(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                             strlen(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        seams.programFolder = sandbox.CreateFolder(L"program");
        seams.text = [](const wchar_t* key) {
            return std::wstring(
                ReadIniString(L"Appremover", key, L"",
                              (TestSupport::ProgramFolder() + L"fixtures\\appremover\\Texts.ini").c_str())
                    .GetString());
        };
    }
    void TearDown() override { task.reset(); }

    void SetList(std::vector<UninstallEntry> list)
    {
        std::lock_guard<std::mutex> held(lock);
        view.list = std::move(list);
    }
    int Looks()
    {
        std::lock_guard<std::mutex> held(lock);
        return looks;
    }
    void StartTask()
    {
        task = std::make_unique<CUninstallerVidaRarid>(seams);
        ASSERT_TRUE(task->Start(&host));
    }
    // The first look has ended once the second pass waits for a change.
    bool WaitForPass(int pass, const std::source_location& where = std::source_location::current()) const
    {
        return TestSupport::WaitFor([&] { return task->Passes() >= pass; }, TestSupport::kHangGuard,
                                    TestSupport::kPollInterval, where);
    }
    void StoreCount(DWORD count) const
    {
        ASSERT_TRUE(registry.SetValue(L"Settings", kListCountValue, REG_DWORD, &count, sizeof(count)));
    }
    void StoreKnown(const std::vector<std::wstring>& keys) const
    {
        std::wstring bytes;
        for (const std::wstring& key : keys)
            bytes += key + L'\0';
        bytes += L'\0';
        ASSERT_TRUE(registry.SetValue(L"Settings", kKnownKeysValue, REG_MULTI_SZ, bytes.data(),
                                      static_cast<DWORD>(bytes.size() * sizeof(wchar_t))));
    }
    std::vector<std::wstring> Known() const
    {
        CRegistry settings;
        std::vector<std::wstring> keys;
        if (settings.SetRootKey(HKEY_CURRENT_USER) && settings.SetKey(registry.Below(L"Settings").c_str(), false))
            for (const KvString& key : settings.ReadMultiString(kKnownKeysValue))
                keys.emplace_back(key.GetString());
        return keys;
    }
    DWORD Count() const
    {
        CRegistry settings;
        if (!settings.SetRootKey(HKEY_CURRENT_USER) || !settings.SetKey(registry.Below(L"Settings").c_str(), false))
            return 0xFFFFFFFF;
        return settings.ReadDword(kListCountValue, 0xFFFFFFFF);
    }
    // A recording probe that appends its arguments to <folder>\starter-calls.txt.
    std::wstring Probe(const std::wstring& relativePath) const
    {
        const std::wstring path = sandbox.Path(relativePath);
        CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
        EXPECT_TRUE(
            CopyFileW((TestSupport::ProgramFolder() + L"drivefresh_starter_probe.exe").c_str(), path.c_str(), FALSE));
        return path;
    }
    std::string CallsBeside(const std::wstring& relativeFolder) const
    {
        return TestSupport::ReadWholeFile(sandbox.Path(relativeFolder + L"\\starter-calls.txt"));
    }
    static void Act(IVidaZuzevUdiruv& task, int action, const VidaRaridEntry& entry)
    {
        const CString xml = entry.ToXML();
        if (action == 1)
            EXPECT_FALSE(task.OnEntryAction1(xml.GetString(), xml.GetLength()));
        else if (action == 2)
            EXPECT_FALSE(task.OnEntryAction2(xml.GetString(), xml.GetLength()));
        else
            EXPECT_FALSE(task.OnEntryAction3(xml.GetString(), xml.GetLength()));
    }
    // A bad program whose quiet uninstaller is the probe in the folder named by its key.
    UninstallEntry BadProgram(const std::wstring& key, const wchar_t* name) const
    {
        UninstallEntry bad = Program(key, kBad);
        bad.DisplayName = name;
        const std::wstring probe = Probe(key + L"\\uninstall.exe");
        bad.UninstallCommand = L"\"" + probe + L"\" /interactive";
        bad.QuietUninstallCommand = L"\"" + probe + L"\" /S";
        bad.CanUninstallQuietly = true;
        return bad;
    }
    // The report of the bad program "bad".
    VidaRaridEntry ReportBadProgram()
    {
        SetList({Program(L"a"), BadProgram(L"bad", L"Toolbar Deluxe")});
        StartTask();
        EXPECT_TRUE(host.WaitForEntries(1));
        return host.Entry(0).entry;
    }

    TestSupport::RegistrySandbox registry;
    TestSupport::SandboxFolder sandbox;
    UninstallWatchSeams seams;
    std::mutex lock;
    UninstallListView view;
    int looks = 0;
    VidaRaridTestHost host;
    std::unique_ptr<CUninstallerVidaRarid> task;
};
} // namespace

TEST(UninstallerVidaRaridModuleTest, TheModuleHoldsTheTaskAndItsDescriptorNamesIt)
{
    VidaRaridTestHost host;
    ASSERT_TRUE(host.LoadModule(L"Appremover"));
    ASSERT_EQ(host.TaskCount(), 1);
    const std::wstring settings = VidaRaridTestHost::Settings(*host.Task(0));
    for (const wchar_t* part : {L"UninstallerVidaRarid", L"IDS_VIDARARID_SETTINGS_NAME",
                                L"IDS_VIDARARID_SETTINGS_DESCRIPTION", L"Appremover"})
        EXPECT_NE(settings.find(part), std::wstring::npos) << part << "\n" << Ascii(settings);
}

TEST_F(UninstallerVidaRaridTest, OneNewProgramIsQuietAndTwoAfterAKeyChangeGiveOneEntryWithTheCount)
{
    StoreCount(3);
    StoreKnown({L"k1", L"k2", L"k3"});
    SetList(Programs(4));
    StartTask();
    ASSERT_TRUE(WaitForPass(2));
    EXPECT_EQ(Count(), 4u);
    EXPECT_EQ(Known(), (std::vector<std::wstring>{L"k1", L"k2", L"k3"})) << "nothing reported: no keys stored";
    // Without a change of the keys no further look is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Looks(), 1);
    EXPECT_EQ(host.EntryCount(), 0u);

    SetList(Programs(6));
    ASSERT_TRUE(registry.CreateKey(L"Uninstall\\{new program}"));
    ASSERT_TRUE(host.WaitForEntries(1));
    const VidaRaridEntry entry = host.Entry(0).entry;
    EXPECT_EQ(entry.id, L"SoftwareFound");
    EXPECT_EQ(entry.vidaRaridId, L"UninstallerVidaRarid");
    EXPECT_TRUE(entry.automodePossible);
    EXPECT_EQ(entry.type, CUninstallerVidaRarid::kTypeSeveralPrograms);
    EXPECT_EQ(entry.vidaRaridName, L"New programs");
    EXPECT_EQ(entry.name, L"New programs installed");
    EXPECT_EQ(entry.description, L"2 new programs were installed. Check whether you need them all.");
    EXPECT_TRUE(entry.forceManual);
    EXPECT_EQ(entry.buttons.solve, L"Show programs");
    EXPECT_TRUE(entry.buttons.hideShowDetails);
    EXPECT_TRUE(entry.buttons.hideShowReport);
    EXPECT_EQ(Looks(), 2);
    // Both values after the sequence: the last count, every key seen, in order.
    EXPECT_EQ(Count(), 6u);
    EXPECT_EQ(Known(), (std::vector<std::wstring>{L"k1", L"k2", L"k3", L"k4", L"k5", L"k6"}));
}

TEST_F(UninstallerVidaRaridTest, ABadProgramIsOfferedAndSolveRunsItsQuietUninstaller)
{
    const VidaRaridEntry offered = ReportBadProgram();
    EXPECT_EQ(offered.type, CUninstallerVidaRarid::kTypeOneProgram);
    EXPECT_EQ(offered.name, L"Unwanted program installed");
    EXPECT_EQ(offered.description, L"Toolbar Deluxe was just installed. Many users remove it.");
    EXPECT_FALSE(offered.forceManual) << "it can uninstall quietly";
    EXPECT_EQ(offered.buttons.solve, L"Uninstall");
    EXPECT_EQ(offered.tag, L"bad") << "the entry names its program";
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Known(), (std::vector<std::wstring>{L"a", L"bad"}));

    Act(*task, 1, offered); // returns once the uninstaller has ended
    EXPECT_EQ(CallsBeside(L"bad"), "/S\n");
    ASSERT_TRUE(host.WaitForEntries(2));
    const VidaRaridEntry solved = host.Entry(1).entry;
    EXPECT_EQ(solved.state, CUninstallerVidaRarid::kStateSolved);
    EXPECT_EQ(solved.name, L"Program uninstalled");
    EXPECT_EQ(solved.description, L"The uninstaller of Toolbar Deluxe has run.");
    EXPECT_FALSE(solved.resetable);
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers nothing to do again";
    // Pressed all the same, the answer runs nothing.
    Probe(L"program\\dezoririrur.exe");
    Act(*task, 1, solved);
    EXPECT_EQ(CallsBeside(L"bad"), "/S\n");
    EXPECT_EQ(task->GetQueuedEntryCount() + host.EntryCount(), 2u);
}

// The host starts an ended run again while a message may still be shown: the
// new run drops the program it held, and a later look may offer another. A
// press on the older message acts on the program it named, or on nothing.
TEST_F(UninstallerVidaRaridTest, APressAfterALaterRunActsOnlyOnTheProgramItsMessageNamed)
{
    const VidaRaridEntry first = ReportBadProgram();
    Probe(L"program\\dezoririrur.exe");
    const int passes = task->Passes();
    // Started again once its body has ended: the program is dropped as the run starts.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return task->Start(&host); }));
    ASSERT_TRUE(WaitForPass(passes + 1));
    Act(*task, 1, first);
    EXPECT_EQ(CallsBeside(L"bad"), "") << "no longer offered: not uninstalled";
    // The press still leads somewhere: the uninstall manager opens, and the message says so.
    ASSERT_TRUE(host.WaitForEntries(2));
    EXPECT_EQ(host.Entry(1).entry.state, CUninstallerVidaRarid::kStateStarted);
    EXPECT_EQ(host.Entry(1).entry.tag, L"bad");
    EXPECT_TRUE(TestSupport::WaitFor([&] { return CallsBeside(L"program") == "/scan:Appremover\n"; }))
        << CallsBeside(L"program");

    // A later look offers another bad program.
    SetList({Program(L"a"), BadProgram(L"bad", L"Toolbar Deluxe"), BadProgram(L"other", L"Coupon Helper")});
    ASSERT_TRUE(registry.CreateKey(L"Uninstall\\{other}"));
    ASSERT_TRUE(host.WaitForEntries(3));
    const VidaRaridEntry second = host.Entry(2).entry;
    EXPECT_EQ(second.tag, L"other");
    Act(*task, 1, first);
    Act(*task, 2, first);
    Act(*task, 3, first);
    EXPECT_EQ(CallsBeside(L"other"), "") << "the older message never runs another program's uninstaller";
    EXPECT_EQ(CallsBeside(L"bad"), "");

    // The program its own message names is still offered.
    Act(*task, 1, second);
    EXPECT_EQ(CallsBeside(L"other"), "/S\n");
    ASSERT_TRUE(host.WaitForEntries(5));
    // In order after the reports: the older message's Solve opened the manager, Reset and the third action sent
    // nothing, and the answer to the second.
    EXPECT_EQ(host.Entry(3).entry.state, CUninstallerVidaRarid::kStateStarted);
    EXPECT_EQ(host.Entry(4).entry.description, L"The uninstaller of Coupon Helper has run.");
    EXPECT_EQ(host.EntryCount(), 5u);
    EXPECT_TRUE(TestSupport::WaitFor([&] { return CallsBeside(L"program") == "/scan:Appremover\n/scan:Appremover\n"; }))
        << CallsBeside(L"program");
}

// Under Wine every process is an elevated administrator without a desktop to
// start as, so a program of the user's own hive cannot be uninstalled from the
// elevated tray: the entry must stay open and say so, never claim it ran.
TEST_F(UninstallerVidaRaridTest, AUsersProgramWhoseUninstallerCannotStartAsTheUserLeavesTheEntryOpen)
{
    {
        std::lock_guard<std::mutex> held(lock);
        view.userHiveKeys.insert(L"bad");
    }
    const VidaRaridEntry offered = ReportBadProgram();
    Act(*task, 1, offered);
    ASSERT_TRUE(host.WaitForEntries(2));
    EXPECT_EQ(CallsBeside(L"bad"), "") << "nothing runs elevated in the user's place";
    const VidaRaridEntry failed = host.Entry(1).entry;
    EXPECT_EQ(failed.state, CUninstallerVidaRarid::kStateOpen);
    EXPECT_EQ(failed.name, L"Uninstall failed");
    EXPECT_EQ(failed.description, L"The uninstaller of Toolbar Deluxe could not be started.");
}

TEST_F(UninstallerVidaRaridTest, AutomodeOnlyAnswersTheThirdActionRunsNothingAndSeveralProgramsStartTheScan)
{
    VidaRaridEntry offered = ReportBadProgram();
    const std::wstring starter = Probe(L"program\\dezoririrur.exe");

    offered.automode = true;
    Act(*task, 1, offered);
    ASSERT_TRUE(host.WaitForEntries(2));
    EXPECT_EQ(host.Entry(1).entry.state, CUninstallerVidaRarid::kStateSolved);
    EXPECT_TRUE(host.Entry(1).entry.resetable);
    EXPECT_TRUE(host.Entry(1).entry.buttons.solve.empty());

    Act(*task, 3, offered); // drops the program
    Act(*task, 2, offered); // nothing left to reset: no answer
    // The report of several programs: Solve starts the main program's uninstall manager.
    VidaRaridEntry several = offered;
    several.type = CUninstallerVidaRarid::kTypeSeveralPrograms;
    several.tag.clear();
    Act(*task, 1, several);
    ASSERT_TRUE(host.WaitForEntries(3));
    EXPECT_EQ(host.Entry(2).entry.state, CUninstallerVidaRarid::kStateStarted);
    EXPECT_TRUE(host.Entry(2).entry.buttons.solve.empty());
    EXPECT_TRUE(TestSupport::WaitFor([&] { return CallsBeside(L"program") == "/scan:Appremover\n"; }))
        << CallsBeside(L"program");
    EXPECT_EQ(host.EntryCount(), 3u);
    EXPECT_EQ(CallsBeside(L"bad"), "") << "no uninstaller ran";
}

TEST_F(UninstallerVidaRaridTest, ResetAnswersTheProgramKept)
{
    const VidaRaridEntry offered = ReportBadProgram();
    Act(*task, 2, offered);
    ASSERT_TRUE(host.WaitForEntries(2));
    EXPECT_EQ(host.Entry(1).entry.state, CUninstallerVidaRarid::kStateReset);
    EXPECT_EQ(host.Entry(1).entry.description, L"Toolbar Deluxe stays installed.");
    EXPECT_EQ(CallsBeside(L"bad"), "");
}

TEST_F(UninstallerVidaRaridTest, APartnersProgramOrTheRunningMainProgramSilenceTheReportButTheKeysAreStored)
{
    for (const bool partner : {true, false})
    {
        SCOPED_TRACE(partner ? "partner" : "main program");
        std::vector<UninstallEntry> list = Programs(2);
        list.push_back(partner ? Program(L"p", software::kUninstallCategoryOrdinary, L"Dunmore Labs")
                               : Program(L"p", kBad));
        SetList(list);
        StoreCount(0);
        if (!partner)
        {
            seams.mainProgramSemaphore += L"-main";
            ASSERT_TRUE(CreateNamedSemaphore(seams.mainProgramSemaphore.c_str()));
        }
        StartTask();
        ASSERT_TRUE(WaitForPass(2));
        EXPECT_EQ(Known(), (std::vector<std::wstring>{L"k1", L"k2", L"p"}));
        EXPECT_EQ(Count(), 3u);
        task.reset();
        EXPECT_EQ(host.EntryCount(), 0u);
    }
}

TEST_F(UninstallerVidaRaridTest, AStopWhileTheInstallationSettlesReportsNothing)
{
    // Far beyond the guard below: a stop that waited for the settling would show.
    seams.timing.settleMs = 30 * 60 * 1000;
    SetList(Programs(3));
    StartTask();
    ASSERT_TRUE(WaitForPass(1));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(task->Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - before, TestSupport::kHangGuard);
    EXPECT_EQ(Looks(), 0);
    EXPECT_EQ(host.EntryCount(), 0u);
    EXPECT_EQ(Count(), 0xFFFFFFFFu);
}

// The task's own reader: a private read-only database on sandbox Uninstall
// keys, whose service is refused, so every program stays ordinary.
TEST_F(UninstallerVidaRaridTest, ThePrivateDatabaseSeesProgramsPlantedInTheWatchedKeys)
{
    ScanTest::PlantedUninstallKeys keys;
    TestSupport::SandboxFolder files;
    const auto plant = [&](const std::wstring& name) {
        const std::wstring uninstaller = files.Create(name + L"\\uninst.exe", "MZ");
        keys.Program(ScanTest::Place::Machine64, name, name + L" App",
                     {{L"UninstallString", L"\"" + uninstaller + L"\""}, {L"InstallLocation", files.Path(name)}});
    };
    plant(L"First");
    const std::wstring uninstallPath = keys.Map().MappedPath(HKEY_LOCAL_MACHINE, software::kUninstallKeyPath);
    seams.watchedKeys = {{HKEY_LOCAL_MACHINE, uninstallPath, KEY_WOW64_64KEY}};
    seams.readUninstallList = nullptr;
    seams.timing.settleMs = 300; // both programs of the second look are planted by then
    seams.storeFolder = sandbox.CreateFolder(L"store");
    seams.prepareDatabase = [&](software::CSoftwareProducts& products) {
        products.SetUninstallKeyMap(keys.Map());
        products.SetReferenceFolders(ScanTest::SandboxReferenceFolders(files));
        software::ServiceEndpoints endpoints;
        endpoints.uninstallInfoUrl = L"https://127.0.0.1/softdb/uninstall-vidararid-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
        endpoints.port = 1; // refused
        products.SetServiceEndpoints(endpoints);
    };
    StartTask();
    ASSERT_TRUE(WaitForPass(2));
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(host.EntryCount(), 0u);

    plant(L"Second");
    plant(L"Third");
    ASSERT_TRUE(host.WaitForEntries(1));
    EXPECT_EQ(host.Entry(0).entry.description, L"2 new programs were installed. Check whether you need them all.");
    EXPECT_EQ(Count(), 3u);
    EXPECT_EQ(Known().size(), 3u);
    EXPECT_EQ(GetFileAttributesW((seams.storeFolder + L"\\" + software::kStoreFileName).c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "the private database never writes the store";
}
