// The driver vidararid task with the event-listener stand-in: subscriptions
// as the listener logs them, events raised through its test export, checks on
// a shared updater against the local HTTPS server, and the solve's starter.
#include "modules/drivefresh/vidararid/DriverUpdateVidaRarid.h"

#include "foundation/paths/InstallConfig.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/drivefresh/DriverFixtures.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <source_location>

using namespace drivefresh;
using DriverTest::Day;

namespace
{
// Runs the task against a listener library that logs its calls, a local web server and a host that
// collects entries. An event raised through the library ends the task's subscriptions and starts a
// check on the shared updater, which reads the fixture's rows and asks the server for packages.
// Packages found become one entry at the host; none found means subscribing again. The check runs
// apart from the event callback, so the tests wait on the call log, the gate or the host before
// they count. The task uses the updater and must go before it.
constexpr DWORD kQuickPollMs = 20;

// A device source that holds the check in its first read until released.
struct Gate
{
    // This lock guards both flags. A test that looks at entered while a check may be running has
    // to take it as well.
    std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    bool entered = false;
    // With closed false this passes straight through. The flag entered is set before the wait, so
    // a test can tell that the check has arrived while it is still held, and it stays set
    // afterwards.
    void Enter()
    {
        std::unique_lock<std::mutex> held(lock);
        entered = true;
        changed.notify_all();
        changed.wait(held, [this] { return !closed; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> held(lock);
        // The flag changes under the lock, so a waiter cannot test it, miss the change and then
        // sleep through the notification.
        closed = false;
        changed.notify_all();
    }
};

// Passes the fixture's rows on, with the gate in front of the entity read. It keeps references, so
// the fixture has to outlive any check that uses it.
class GatedSource final : public IDeviceSource
{
  public:
    GatedSource(DriverTest::SourceRows& rows, Gate& gate) : m_rows(rows), m_gate(gate) {}
    bool ReadEntities(std::vector<EntityRow>& rows) override
    {
        // The gate comes before the rows are touched, so a held check has read nothing yet.
        m_gate.Enter();
        return DriverTest::RowSource(m_rows).ReadEntities(rows);
    }
    void ReadSignedDrivers(std::vector<SignedDriverRow>& rows) override { rows = m_rows.drivers; }
    int64_t ListedDriverDate(const std::wstring&) override { return kUnknownTime; }

  private:
    DriverTest::SourceRows& m_rows;
    Gate& m_gate;
};

class DriverVidaRaridTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        // The result is ignored because the folder may already be there from an earlier test.
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\driver").c_str(), nullptr);
        tag = UniqueTag(L"drivervr");
        listenerFolder = TestSupport::ProgramFolder() + L"modules\\common\\";
        // The stand-in writes its calls to the file this variable names, never beside itself.
        listenerLog = sandbox.Path(L"listener-calls.log");
        SetEnvironmentVariableW(WindowsEventListener::kCallLogVariable, listenerLog.c_str());
        rows.entities = {DriverTest::Entity(L"PCI\\A", L"Display"), DriverTest::Entity(L"HDAUDIO\\B", L"Sound")};
        rows.drivers = {DriverTest::Driver(L"PCI\\A", L"DISPLAY", Day(2018, 2, 14)),
                        DriverTest::Driver(L"HDAUDIO\\B", L"MEDIA", Day(2019, 5, 20))};
        DriverUpdaterSeams seams = DriverTest::SeamsFor(sandbox, rows, clock);
        // The updater calls this whenever it needs a source, and gets a new one over the same rows
        // and gate.
        seams.deviceSource = [this] {
            return std::unique_ptr<IDeviceSource>(std::make_unique<GatedSource>(rows, gate));
        };
        // The tag names the answer file this test writes, so tests do not read each other's
        // answers.
        const std::wstring path = L"/driver/" + tag + L"?tag=" + tag;
        seams.packagesUrl = WebTest::Url(path.c_str()).GetString();
        seams.port = port;
        updater = std::make_unique<CDriverUpdater>(seams);
        // Windows loads a library once per process, so when the task loads the same path its
        // subscriptions live in the very copy that raise calls into. This handle keeps that copy
        // loaded for as long as raise may be used.
        listener.Reset(LoadLibraryW((listenerFolder + L"WindowsEventListener.dll").c_str()));
        // A fatal failure during SetUp keeps the test body from running, so the tests can use
        // raise without checking it.
        ASSERT_TRUE(listener);
        // The step through void* avoids compiler warnings about casting between unrelated function
        // types.
        raise = reinterpret_cast<WindowsEventListener::Raise>(
            reinterpret_cast<void*>(GetProcAddress(listener.Get(), WindowsEventListener::kRaiseName)));
        ASSERT_NE(raise, nullptr);
    }
    void TearDown() override
    {
        // The order matters. The task goes first because it holds a plain pointer to the updater.
        // The gate opens next, since a test that failed halfway may leave a check waiting in it,
        // and the updater goes last. GoogleTest runs TearDown after a failed assertion too.
        task.reset();
        gate.Open();
        updater.reset();
        DeleteFileW((TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag + L".xml").c_str());
        DeleteFileW((TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag + L".received").c_str());
        // The variable belongs to the whole process and would otherwise still name this test's
        // file in the next one.
        SetEnvironmentVariableW(WindowsEventListener::kCallLogVariable, nullptr);
    }

    // Takes any number of Package elements, none included, and puts the XML head and root around
    // them. It has to run before the event that starts the check.
    void Answer(const std::wstring& packages) const
    {
        TestSupport::WriteWholeFile(
            TestSupport::ProgramFolder() + L"web-test\\driver\\" + tag + L".xml",
            Utf8(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DriverUpdate>\n" + packages + L"</DriverUpdate>\n"));
    }
    static std::wstring Package(int id, int listId)
    {
        return L"<Package><Id>" + std::to_wstring(id) + L"</Id><DownloadURL>https://dl.test/" + std::to_wstring(id) +
               L".exe</DownloadURL><Sha256>00ff</Sha256><Date>2024-02-29</Date><ListId>" + std::to_wstring(listId) +
               L"</ListId></Package>\n";
    }
    // A caller may preset seams such as listenerPath, but the text source, both poll times and the
    // program folder are overwritten here.
    void StartTask(VidaRaridSeams seams = {})
    {
        // The shipped texts: the test program's folder has no language folder of its own.
        seams.text = [](const wchar_t* key) {
            return std::wstring(
                ReadIniString(L"Drivefresh", key, L"",
                              (TestSupport::ProgramFolder() + L"fixtures\\drivefresh\\Texts.ini").c_str())
                    .GetString());
        };
        // Both waits shrink to 20 ms so that a test does not sit through the normal ones.
        seams.firstPollMs = kQuickPollMs;
        seams.pollMs = kQuickPollMs;
        seams.programFolder = sandbox.CreateFolder(L"program");
        // The task gets the bare pointer while the fixture keeps ownership, which is why TearDown
        // resets the task before the updater.
        task = std::make_unique<CDriverUpdateVidaRarid>(updater.get(), seams);
        ASSERT_TRUE(task->Start(&host));
    }
    std::string ListenerCalls() const { return TestSupport::ReadWholeFile(listenerLog); }
    // Counts text, not calls: the bare name ListenToWindowsEvent is also found inside
    // UnListenToWindowsEvent. Adding the channel name System leaves the ending calls out, as their
    // lines do not go on that way.
    size_t Count(const std::string& what) const
    {
        const std::string calls = ListenerCalls();
        size_t count = 0;
        for (size_t at = calls.find(what); at != std::string::npos; at = calls.find(what, at + 1))
            ++count;
        return count;
    }
    // Waits for at least this many and returns false on timeout. A test that needs an exact number
    // has to count again afterwards. The default argument is filled in at the call, so WaitFor
    // receives the test's own line.
    bool WaitForCount(const std::string& what, size_t count,
                      const std::source_location& where = std::source_location::current()) const
    {
        return TestSupport::WaitFor([&] { return Count(what) >= count; }, TestSupport::kHangGuard,
                                    TestSupport::kPollInterval, where);
    }

    TestSupport::SandboxFolder sandbox;
    DriverTest::SourceRows rows;
    DriverTest::Clock clock;
    Gate gate;
    std::unique_ptr<CDriverUpdater> updater;
    VidaRaridTestHost host;
    std::unique_ptr<CDriverUpdateVidaRarid> task;
    UniqueLibrary listener;
    WindowsEventListener::Raise raise = nullptr;
    std::wstring tag;
    std::wstring listenerFolder;
    std::wstring listenerLog;
};
} // namespace

TEST(DriverVidaRaridModuleTest, TheModuleHoldsTheTaskAndItsDescriptorNamesIt)
{
    VidaRaridTestHost host;
    ASSERT_TRUE(host.LoadModule(L"Drivefresh"));
    // The built module is loaded here and must offer exactly one task, whose settings text names
    // the task, its two text ids and the module.
    ASSERT_EQ(host.TaskCount(), 1);
    const std::wstring settings = VidaRaridTestHost::Settings(*host.Task(0));
    for (const wchar_t* part : {L"DriverUpdateVidaRarid", L"IDS_VIDARARID_SETTINGS_NAME",
                                L"IDS_VIDARARID_SETTINGS_DESCRIPTION", L"Drivefresh"})
        EXPECT_NE(settings.find(part), std::wstring::npos) << part << "\n" << Ascii(settings);
}

TEST_F(DriverVidaRaridTest, AnEventEndsBothSubscriptionsAndOffersOneEntryWithTheCount)
{
    Answer(Package(1, 0) + Package(2, 1));
    StartTask();
    // The shortened number 101 fits both 10110 and 10111, so two matches mean both subscriptions;
    // the next two lines then check one of each.
    ASSERT_TRUE(WaitForCount("ListenToWindowsEvent System 1 101", 2)) << ListenerCalls();
    EXPECT_EQ(Count("ListenToWindowsEvent System 1 10110 -> "), 1u);
    EXPECT_EQ(Count("ListenToWindowsEvent System 1 10111 -> "), 1u);

    // The return value is the number of subscriptions reached: one per event id, and 0 once they
    // have ended.
    EXPECT_EQ(raise(L"System", 10110), 1);
    ASSERT_TRUE(host.WaitForEntries(1)) << ListenerCalls();
    const VidaRaridEntry entry = host.Entry(0).entry;
    EXPECT_EQ(entry.type, 1);
    EXPECT_EQ(entry.state, 0);
    EXPECT_EQ(entry.name, L"Newer drivers found");
    EXPECT_EQ(entry.description, L"2 newer drivers are available for your devices.");
    EXPECT_TRUE(entry.forceManual);
    EXPECT_FALSE(entry.resetable);
    EXPECT_EQ(entry.buttons.solve, L"Show drivers");
    EXPECT_TRUE(entry.buttons.hideShowDetails);
    EXPECT_TRUE(entry.buttons.hideShowReport);
    // The entry can arrive while the callback is still at work on the other thread, so the log is
    // counted after the callback has returned.
    ASSERT_TRUE(WaitForCount("OnWindowsEvent 1 returned", 1));
    EXPECT_EQ(Count("UnListenToWindowsEvent "), 2u) << ListenerCalls();
    EXPECT_EQ(Count("ListenToWindowsEvent System"), 2u) << "an offered entry waits for the next run";
}

TEST_F(DriverVidaRaridTest, NoPackageSubscribesAgain)
{
    Answer(L"");
    StartTask();
    ASSERT_TRUE(WaitForCount("ListenToWindowsEvent System", 2)) << ListenerCalls();
    EXPECT_EQ(raise(L"System", 10111), 1);
    // The count covers the whole log: two subscriptions from the start plus two after the check
    // make four.
    ASSERT_TRUE(WaitForCount("ListenToWindowsEvent System", 4)) << ListenerCalls();
    EXPECT_EQ(Count("UnListenToWindowsEvent "), 2u);
    EXPECT_EQ(host.EntryCount(), 0u);
    // The first event was 10111, so raising 10110 shows that the other subscription is back as
    // well.
    EXPECT_EQ(raise(L"System", 10110), 1) << "subscribed again to both";
}

TEST_F(DriverVidaRaridTest, TheListenerLogsItsCallsToTheTraceLogAndWritesNothingBesideItself)
{
    // As in an installed program, where no one names a call-log file.
    SetEnvironmentVariableW(WindowsEventListener::kCallLogVariable, nullptr);
    // The library has been loaded since SetUp, so this test also needs it to look at the variable
    // when it logs and not when it loads. The watch starts before the task, so the first calls
    // fall within it.
    const TestSupport::TraceLogWatch trace;
    Answer(L"");
    StartTask();
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        return trace.OwnLinesWith(L"WindowsEventListener ## ListenToWindowsEvent System 1 101") >= 2;
    })) << Ascii(trace.NewText());
    std::vector<std::wstring> beside;
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle find(FindFirstFileW((listenerFolder + L"WindowsEventListener*").c_str(), &found));
    // FindFirstFileW has already filled in the first match, so the loop takes the name before
    // asking for the next.
    for (bool more = find.IsValid(); more; more = FindNextFileW(find.Get(), &found) != FALSE)
        beside.push_back(found.cFileName);
    // The search covers all names beginning with WindowsEventListener, so a log written next to
    // the library would turn up as a second name.
    EXPECT_EQ(beside, std::vector<std::wstring>{L"WindowsEventListener.dll"});
    EXPECT_EQ(GetFileAttributesW(listenerLog.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DriverVidaRaridTest, AStopDuringTheCheckOffersNothingAndNeverSubscribesAgain)
{
    Answer(Package(1, 0));
    // Closed before the task starts, while no check can be in the gate yet, so the flag needs no
    // lock here.
    gate.closed = true;
    StartTask();
    ASSERT_TRUE(WaitForCount("ListenToWindowsEvent System", 2)) << ListenerCalls();
    EXPECT_EQ(raise(L"System", 10110), 1);
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        std::lock_guard<std::mutex> held(gate.lock);
        return gate.entered;
    }));
    // The first event ended both subscriptions: a second one reaches nobody.
    EXPECT_EQ(raise(L"System", 10111), 0);
    EXPECT_TRUE(task->Stop());
    // The gate is still closed, so the callback returns while the check is held. The check must
    // therefore run on another thread.
    ASSERT_TRUE(WaitForCount("OnWindowsEvent 1 returned", 1)) << ListenerCalls();
    task.reset(); // the destructor returns while the check still runs
    gate.Open();
    // Nothing having been offered proves something only once the check has ended, so the counts
    // come after this wait.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return updater->IsCheckDone(); }));
    EXPECT_EQ(host.EntryCount(), 0u);
    EXPECT_EQ(Count("ListenToWindowsEvent System"), 2u) << ListenerCalls();
}

// The program folder as the product ships it: its install.cfg names the main
// program as the starter, and the probe stands in for it.
TEST_F(DriverVidaRaridTest, SolveRunsTheShippedStarterWithTheScanAndAnswersTheEntrySolved)
{
    // This goes before the copies because StartTask creates the program folder they are written
    // to.
    StartTask();
    ASSERT_TRUE(CopyFileW((std::wstring(TestSupport::kProductInstallation) + L"install.cfg").c_str(),
                          sandbox.Path(L"program\\install.cfg").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestSupport::ProgramFolder() + L"drivefresh_starter_probe.exe").c_str(),
                          sandbox.Path(L"program\\Altivo.exe").c_str(), FALSE));
    // The entry is built by hand with the type, state and button of an offered one, so the test
    // needs neither an event nor a server answer.
    VidaRaridEntry entry;
    entry.id = L"DriverUpdate";
    entry.type = 1;
    entry.state = 0;
    entry.buttons.solve = L"Show drivers";
    // The return value is false even though the solve works; the outcome comes back as an entry at
    // the host. The text from ToXML lives until the call ends, so its pointer stays valid
    // throughout.
    EXPECT_FALSE(task->OnEntryAction1(entry.ToXML().GetString(), entry.ToXML().GetLength()));
    ASSERT_TRUE(host.WaitForEntries(1));
    const VidaRaridEntry solved = host.Entry(0).entry;
    EXPECT_EQ(solved.state, 3);
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers no second main program";
    const std::wstring calls = sandbox.Path(L"program\\starter-calls.txt");
    // The started program writes its file in its own time, so the test waits for it. The whole
    // content is compared, so further arguments or lines would fail.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return TestSupport::ReadWholeFile(calls) == "/scan:Drivefresh\n"; }))
        << TestSupport::ReadWholeFile(calls);
    // Pressed all the same, the answer starts nothing and says nothing.
    EXPECT_FALSE(task->OnEntryAction1(solved.ToXML().GetString(), solved.ToXML().GetLength()));
    // An entry may still be queued and not yet at the host, so both places are added up; the one
    // entry is the answer from before.
    EXPECT_EQ(task->GetQueuedEntryCount() + host.EntryCount(), 1u);
}

TEST_F(DriverVidaRaridTest, WithoutTheListenerTheTaskStaysIdle)
{
    // The watch has to exist before the task starts, or the line it waits for could be missed.
    TestSupport::TraceLogWatch log;
    VidaRaridSeams seams;
    seams.listenerPath = sandbox.Path(L"missing\\WindowsEventListener.dll");
    StartTask(seams);
    ASSERT_TRUE(TestSupport::WaitFor([&] { return log.OwnLinesContain(L"DU ### no event listener"); }))
        << log.NewText();
    // The fixture's own copy of the library is loaded and raise works, but no one has subscribed,
    // so the event reaches 0.
    EXPECT_EQ(raise(L"System", 10110), 0);
    // Without the word System this text also matches the ending calls, so zero rules out both
    // kinds.
    EXPECT_EQ(Count("ListenToWindowsEvent"), 0u);
}
