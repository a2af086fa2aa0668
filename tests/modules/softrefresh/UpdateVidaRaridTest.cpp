// The software update vidararid task with the event-listener stand-in: events
// raised with their data through its test export, the program looked up in a
// sandbox store, offers from a temporary database whose service is a
// stand-in, and the solve's download and start through a recording seam.
#include "modules/softrefresh/vidararid/SoftwareUpdateVidaRarid.h"
#include "modules/softrefresh/vidararid/UpdateOfferRules.h"

#include "foundation/paths/InstallConfig.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/common/software/ScanFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <source_location>
#include <thread>

using namespace softrefresh;

// The table drives a pure lookup: the file check is passed in as a predicate, so no row depends on
// what is on the disk of the machine running the test.
TEST(UpdateOfferRules, TheProgramIsTheFirstDataItemNamingAnExistingFile)
{
    // The predicate also accepts the bare name x, so existence alone is shown not to be enough:
    // the first row passes over x to reach ed.exe, and the row with x and 12 finds no program.
    const auto exists = [](const std::wstring& path) { return path == L"C:\\Apps\\ed.exe" || path == L"x"; };
    // A missing file is skipped rather than ending the search, as C:\Gone\a.exe shows, and a Data
    // item under System does not count. Text that is no event, or is empty, gives an empty path
    // instead of an error.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"<Event><EventData><Data>x</Data><Data>C:\\Apps\\ed.exe</Data></EventData></Event>", L"C:\\Apps\\ed.exe"},
        {L"<Event><EventData><Data>C:\\Gone\\a.exe</Data><Data>C:\\Apps\\ed.exe</Data></EventData></Event>",
         L"C:\\Apps\\ed.exe"},
        {L"<Event><System><Data>C:\\Apps\\ed.exe</Data></System></Event>", L""},
        {L"<Event><EventData><Data>x</Data><Data>12</Data></EventData></Event>", L""},
        {L"<Event><EventData></EventData></Event>", L""},
        {L"not an event", L""},
        {L"", L""},
    };
    for (const auto& [xml, path] : cases)
        EXPECT_EQ(ProgramPathFromEvent(xml, exists), path) << Ascii(xml);
}

TEST(UpdateOfferRules, OnlyADecimalIndexBelowTheOfferCountSelectsAnOffer)
{
    // Here -1 stands for no selection. With three offers, 2 is the last valid index and 3 the
    // first refused one. A leading zero is accepted, so 01 selects 1, while a sign, a space or a
    // trailing letter refuses the whole tag. The eleven nines do not fit 32 bits and must still
    // select nothing.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"0", 0},   {L"2", 2},   {L"3", -1},  {L"-1", -1}, {L"x", -1},           {L"", -1},
        {L"1x", -1}, {L" 1", -1}, {L"+1", -1}, {L"01", 1},  {L"99999999999", -1},
    };
    for (const auto& [tag, index] : cases)
    {
        const std::optional<size_t> selected = OfferIndexFromTag(tag, 3);
        EXPECT_EQ(selected ? static_cast<int>(*selected) : -1, index) << Ascii(tag);
    }
}

namespace
{
// Only the opening of the store document; WriteStore appends the products and the closing tag.
constexpr char kStoreHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<softwareproducts Version = \"55\" >\n";

// Carries an event from the listener library through the task to the host. Raise hands data to the
// library, the task looks the program up in the sandbox store and the offers, and its entry
// arrives in host. Solve then sends an entry back and the install seam records it. The test and
// the seam share installs and holdInstall under lock.
class UpdateVidaRaridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        listenerFolder = TestSupport::ProgramFolder() + L"modules\\common\\";
        // The stand-in writes its calls to the file this variable names, never beside itself.
        listenerLog = sandbox.Path(L"listener-calls.log");
        // Set before the library is loaded and before a task can call it, because the waits below
        // find their progress by reading this log.
        SetEnvironmentVariableW(WindowsEventListener::kCallLogVariable, listenerLog.c_str());
        listener.Reset(LoadLibraryW((listenerFolder + L"WindowsEventListener.dll").c_str()));
        ASSERT_TRUE(listener);
        // The detour through void* keeps compilers from warning about a cast between unrelated
        // function pointer types. The address stays valid only while listener holds the library.
        raise = reinterpret_cast<WindowsEventListener::RaiseWithData>(
            reinterpret_cast<void*>(GetProcAddress(listener.Get(), WindowsEventListener::kRaiseWithDataName)));
        ASSERT_NE(raise, nullptr);
        store = sandbox.CreateFolder(L"store");
        editor = sandbox.Create(L"apps\\Editor\\ed.exe", "MZ");
        tool = sandbox.Create(L"apps\\Tool\\tool.exe", "MZ");
        // The order matters, since a tag is an index into this list: Viewer is 0, Editor Pro 1 and
        // Player 2. The ids differ from the indexes, so mixing up the two would show in the
        // expected values.
        offers = {Offer(33, L"Viewer"), Offer(22, L"Editor Pro"), Offer(44, L"Player")};
    }
    void TearDown() override
    {
        // The task goes first, while the library, the log variable and everything its seams
        // capture still exist. Left to member destruction, listener would be released before it,
        // being declared later.
        task.reset();
        SetEnvironmentVariableW(WindowsEventListener::kCallLogVariable, nullptr);
    }

    static software::SoftwareUpdateEntry Offer(int id, const wchar_t* name)
    {
        software::SoftwareUpdateEntry entry;
        entry.Id = id;
        entry.DisplayName = name;
        entry.DownloadUrl = L"https://127.0.0.1/installer/" + std::to_wstring(id) + L".exe";
        entry.Hash = L"00ff";
        return entry;
    }
    // Editor Pro has id 22, which the offer at index 1 carries, so it counts as outdated; Tool has
    // id 55, which no offer carries, so it counts as up to date. The store names folders, whereas
    // the events name the executables inside them.
    void WriteStore() const
    {
        TestSupport::WriteWholeFile(
            sandbox.Path(L"store\\") + software::kStoreFileName,
            std::string(kStoreHead) + "\t<1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb>\n\t\t<Name>Editor Pro</Name>\n\t\t<Path>" +
                Utf8(sandbox.Path(L"apps\\Editor")) +
                "</Path>\n\t\t<ID>22</ID>\n\t</1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb>\n" +
                "\t<cccccccccccccccccccccccccccccccc>\n\t\t<Name>Tool</Name>\n\t\t<Path>" +
                Utf8(sandbox.Path(L"apps\\Tool")) +
                "</Path>\n\t\t<ID>55</ID>\n\t</cccccccccccccccccccccccccccccccc>\n" + "</softwareproducts>\n");
    }
    // A store or addEditorRecord has to be in place before an event is raised. The call returns
    // only after the log shows the first subscription, so that a following Raise has a listener to
    // reach.
    void StartTask()
    {
        UpdateVidaRaridSeams seams;
        seams.storeFolder = store;
        seams.pollMs = 5;
        // The expected names, descriptions and button labels come from this fixture file. A
        // missing key reads as empty text and so fails the comparison.
        seams.text = [](const wchar_t* key) {
            return std::wstring(
                ReadIniString(L"Softrefresh", key, L"",
                              (TestSupport::ProgramFolder() + L"fixtures\\softrefresh-vidararid\\Texts.ini").c_str())
                    .GetString());
        };
        // The database gets planted uninstall keys and sandbox folders, which keeps its results
        // independent of the software installed on the machine.
        seams.prepareDatabase = [this](software::CSoftwareProducts& products) {
            products.SetUninstallKeyMap(keys.Map());
            products.SetReferenceFolders(ScanTest::SandboxReferenceFolders(sandbox));
            products.SetUpdateService([this](software::CSoftwareProducts& self) {
                ++databaseLoads;
                if (addEditorRecord)
                {
                    // The service's answer names the program: its record keeps the id in the store.
                    auto record = std::make_unique<software::SoftwareProductRecord>();
                    record->ProductKey = L"1bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
                    record->Name = record->DisplayName = L"Editor Pro";
                    record->Path = sandbox.Path(L"apps\\Editor");
                    record->ID = 22;
                    record->Changed = true;
                    self.AddProduct(std::move(record));
                }
                self.SetUpdateList(offers);
                return software::WebState::kSuccess;
            });
        };
        // The product id is recorded before the hold, so a test that sees it in Installs knows the
        // download is under way. Waiting gives up the lock, which lets Installs and ReleaseInstall
        // in. The wait is limited to 5 ms because nothing notifies changed when stop is set.
        seams.installOffer = [this](const SoftwareUpdateOffer& offer, const std::atomic<bool>& stop) {
            std::unique_lock<std::mutex> held(lock);
            installs.push_back(offer.productId);
            changed.notify_all();
            // The flag is polled, as a transfer polls it.
            while (holdInstall && !stop)
                changed.wait_for(held, std::chrono::milliseconds(5));
            return installSucceeds;
        };
        task = std::make_unique<CSoftwareUpdateVidaRarid>(seams);
        ASSERT_TRUE(task->Start(&host));
        ASSERT_TRUE(WaitForCount("ListenToWindowsEvent Application 2 0 -> ", 1)) << ListenerCalls();
    }
    // The pointers borrow from items and are good only for the duration of this call.
    int Raise(const std::vector<std::wstring>& items) const
    {
        std::vector<const wchar_t*> pointers;
        for (const std::wstring& item : items)
            pointers.push_back(item.c_str());
        return raise(L"Application", 1000, pointers.data(), static_cast<int>(pointers.size()));
    }
    std::string ListenerCalls() const { return TestSupport::ReadWholeFile(listenerLog); }
    // This is a plain substring count: ListenToWindowsEvent alone would also match inside
    // UnListenToWindowsEvent, so subscriptions are counted together with the Application that
    // follows.
    size_t Count(const std::string& what) const
    {
        const std::string calls = ListenerCalls();
        size_t count = 0;
        for (size_t at = calls.find(what); at != std::string::npos; at = calls.find(what, at + 1))
            ++count;
        return count;
    }
    // Reaching more than count is accepted, as the log may grow between two polls. The default
    // argument for where is evaluated at the call, so a timeout is reported at the caller's line.
    bool WaitForCount(const std::string& what, size_t count,
                      const std::source_location& where = std::source_location::current()) const
    {
        return TestSupport::WaitFor([&] { return Count(what) >= count; }, TestSupport::kHangGuard,
                                    TestSupport::kPollInterval, where);
    }
    // The handler of the n-th event has returned.
    bool WaitForHandled(size_t events, const std::source_location& where = std::source_location::current()) const
    {
        // The number is a total since the log began, not since the last wait: the third event of a
        // test needs 3.
        return WaitForCount(" returned", events, where);
    }
    // Plays the host returning an entry whose solve button was pressed; only the tag varies. The
    // action returns false for accepted and refused tags alike, so callers must look at
    // IsDownloading, Installs or the host's entries to learn what happened.
    void Solve(const std::wstring& tag) const
    {
        VidaRaridEntry entry;
        entry.tag = tag;
        entry.type = 1;
        entry.state = 0;
        entry.buttons.solve = L"Update";
        const CString xml = entry.ToXML();
        EXPECT_FALSE(task->OnEntryAction1(xml.GetString(), xml.GetLength()));
    }
    std::vector<int> Installs()
    {
        std::lock_guard<std::mutex> held(lock);
        return installs;
    }
    void ReleaseInstall()
    {
        std::lock_guard<std::mutex> held(lock);
        holdInstall = false;
        changed.notify_all();
    }

    TestSupport::SandboxFolder sandbox;
    ScanTest::PlantedUninstallKeys keys;
    std::wstring store;
    std::wstring editor;
    std::wstring tool;
    std::vector<software::SoftwareUpdateEntry> offers;
    // Atomic because the update service raises it from inside the task's work while the test body
    // reads it without lock.
    std::atomic<int> databaseLoads{0};
    bool addEditorRecord = false;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> installs;
    // Tests set this and installSucceeds without the lock only while no download runs; ending a
    // hold during one goes through ReleaseInstall.
    bool holdInstall = false;
    bool installSucceeds = true;
    VidaRaridTestHost host;
    std::unique_ptr<CSoftwareUpdateVidaRarid> task;
    UniqueLibrary listener;
    WindowsEventListener::RaiseWithData raise = nullptr;
    std::wstring listenerFolder;
    std::wstring listenerLog;
};
} // namespace

TEST_F(UpdateVidaRaridTest, EventsWithoutAnOfferedProgramResubscribeAndAnOfferedOneGivesItsEntry)
{
    WriteStore();
    StartTask();
    // No item names a file, then an up-to-date program: each subscribes again, nothing posted.
    EXPECT_EQ(Raise({L"ed.exe", L"1.0", L"C:\\nowhere\\x.exe"}), 1);
    // An event ends the subscription, so its handler has to finish before the next event is
    // raised.
    ASSERT_TRUE(WaitForHandled(1));
    EXPECT_EQ(Raise({L"tool.exe", tool}), 1);
    ASSERT_TRUE(WaitForHandled(2));
    EXPECT_EQ(databaseLoads, 1) << "the offers load once, for the first known program";
    EXPECT_EQ(host.EntryCount(), 0u);

    EXPECT_EQ(Raise({L"ed.exe", editor}), 1);
    ASSERT_TRUE(host.WaitForEntries(1)) << ListenerCalls();
    ASSERT_TRUE(WaitForHandled(3));
    const VidaRaridEntry entry = host.Entry(0).entry;
    EXPECT_EQ(entry.vidaRaridId, L"SoftwareUpdateVidaRarid");
    EXPECT_EQ(entry.type, 1);
    EXPECT_EQ(entry.state, 0);
    // The tag is the position of Editor Pro among the offers, not its product id 22.
    EXPECT_EQ(entry.tag, L"1");
    EXPECT_EQ(entry.name, L"Update available");
    EXPECT_EQ(entry.description, L"A newer version of Editor Pro is available.");
    EXPECT_EQ(entry.buttons.solve, L"Update");
    EXPECT_EQ(entry.buttons.finalize, L"Later");
    EXPECT_EQ(entry.buttons.disableCheck, L"Do not offer updates");
    EXPECT_EQ(entry.buttons.enableCheck, L"Offer updates");
    EXPECT_EQ(databaseLoads, 1);
    EXPECT_EQ(task->OfferCount(), 3u);
    // Each event ended the subscription first; an offer waits for the next run.
    EXPECT_EQ(Count("UnListenToWindowsEvent "), 3u) << ListenerCalls();
    // One subscription at the start and one after each of the first two events make three; a
    // fourth would mean that the offered program had subscribed again.
    EXPECT_EQ(Count("ListenToWindowsEvent Application"), 3u) << ListenerCalls();
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\update-vidararid-listener.log", ListenerCalls()));
}

TEST_F(UpdateVidaRaridTest, WithoutAStoreTheTemporaryDatabaseWritesItAndTheSecondLookupFindsTheProgram)
{
    // With no WriteStore call the first lookup has nothing to read. Loading the database then adds
    // this record, and the store written from it holds id 22, which matches the offer at index 1.
    addEditorRecord = true;
    StartTask();
    EXPECT_EQ(Raise({editor}), 1);
    ASSERT_TRUE(host.WaitForEntries(1)) << ListenerCalls();
    EXPECT_EQ(host.Entry(0).entry.tag, L"1");
    EXPECT_NE(TestSupport::ReadWholeFile(sandbox.Path(L"store\\") + software::kStoreFileName).find("<ID>22</ID>"),
              std::string::npos);
}

TEST_F(UpdateVidaRaridTest, SolveTakesOnlyAnIndexOfTheOffersAndOneDownloadAtATime)
{
    WriteStore();
    StartTask();
    EXPECT_EQ(Raise({editor}), 1);
    ASSERT_TRUE(host.WaitForEntries(1));

    // Three offers are loaded, so 3 is just past the end.
    for (const wchar_t* tag : {L"-1", L"3", L"x", L""})
        Solve(tag);
    EXPECT_FALSE(task->IsDownloading());
    EXPECT_TRUE(Installs().empty());

    holdInstall = true;
    Solve(L"0");
    // The second solve must meet a download that is already inside the seam, otherwise it would
    // not test the refusal.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return Installs().size() == 1; }));
    Solve(L"2"); // while the first runs
    ReleaseInstall();
    ASSERT_TRUE(host.WaitForEntries(2));
    const VidaRaridEntry solved = host.Entry(1).entry;
    EXPECT_EQ(solved.state, 1);
    EXPECT_EQ(solved.name, L"Update started");
    EXPECT_EQ(solved.description, L"The installer of Viewer has started.");
    EXPECT_FALSE(solved.resetable);
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers no second install";
    // The answer may reach the host before the task stops counting as downloading. Without this
    // wait the next solves could be refused merely for being busy.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !task->IsDownloading(); }));
    // Pressed all the same, the answer downloads nothing.
    holdInstall = true;
    const CString again = solved.ToXML();
    // The hold set just before keeps a download begun by this press running, so the next check
    // could not miss it by coming too late.
    EXPECT_FALSE(task->OnEntryAction1(again.GetString(), again.GetLength()));
    EXPECT_FALSE(task->IsDownloading());
    ReleaseInstall();

    installSucceeds = false;
    Solve(L"2"); // the last index
    ASSERT_TRUE(host.WaitForEntries(3));
    // Index 0 gave id 33 and the last solve gave 44. Had the solve sent during the first download
    // been taken, 44 would appear twice.
    EXPECT_EQ(Installs(), (std::vector<int>{33, 44}));
    const VidaRaridEntry failed = host.Entry(2).entry;
    EXPECT_EQ(failed.state, 0) << "nothing installed: the entry stays open";
    EXPECT_EQ(failed.name, L"Update failed");
    EXPECT_EQ(failed.description, L"The update of Player could not be downloaded or started.");
    EXPECT_EQ(failed.tag, L"2");
    EXPECT_EQ(failed.buttons.solve, L"Update") << "it may be tried again";
}

TEST_F(UpdateVidaRaridTest, AStopEndsARunningDownloadWithoutAnAnswer)
{
    WriteStore();
    StartTask();
    EXPECT_EQ(Raise({editor}), 1);
    ASSERT_TRUE(host.WaitForEntries(1));
    holdInstall = true;
    Solve(L"1");
    ASSERT_TRUE(TestSupport::WaitFor([&] { return Installs().size() == 1; }));
    // The hold is never released here, so only the stop flag can end the seam's loop.
    EXPECT_TRUE(task->Stop());
    task.reset(); // returns once the download has seen the stop
    // The one entry is the original offer; a stopped download posts neither success nor failure.
    EXPECT_EQ(host.EntryCount(), 1u);
}

TEST(UpdateVidaRaridDescriptorTest, TheDescriptorNamesTheTaskWhichIsForbiddenBeforeVista)
{
    // Only the system check is replaced, and the task is never started: its settings are read
    // straight from the object.
    UpdateVidaRaridSeams seams;
    seams.vistaOrLater = [] { return false; };
    CSoftwareUpdateVidaRarid task(seams);
    const std::wstring settings = VidaRaridTestHost::Settings(task);
    for (const wchar_t* part : {L"SoftwareUpdateVidaRarid", L"IDS_VIDARARID_SETTINGS_NAME", L"Softrefresh"})
        EXPECT_NE(settings.find(part), std::wstring::npos) << part;
    EXPECT_NE(settings.find(L"forbidden>1<"), std::wstring::npos) << Ascii(settings);
}

// Unlike the tests above, which construct the task themselves, this one loads the module and takes
// the task from it, so it covers the module's own registration.
TEST(UpdateVidaRaridModuleTest, TheModuleHoldsTheTask)
{
    VidaRaridTestHost host;
    ASSERT_TRUE(host.LoadModule(L"Softrefresh"));
    // Fatal on a mismatch, since the next line uses the task at index 0.
    ASSERT_EQ(host.TaskCount(), 1);
    EXPECT_NE(VidaRaridTestHost::Settings(*host.Task(0)).find(L"SoftwareUpdateVidaRarid"), std::wstring::npos);
}
