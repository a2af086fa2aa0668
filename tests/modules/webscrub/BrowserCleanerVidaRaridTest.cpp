// The browser cleaner's vidararid on real Chrome and Firefox back-ends over
// profiles planted below C:\webscrub-browsers\vidararid\, with the dummy
// browser program copied as chrome.exe and firefox.exe to be started and
// ended. The stand-in host records every entry the task sends.
#include "modules/webscrub/vidararid/BrowserCleanerVidaRarid.h"
#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/browsers/Chrome.h"
#include "modules/webscrub/browsers/Firefox.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/webscrub/DummyBrowser.h"
#include "tests/modules/webscrub/FakeBrowser.h"
#include "tests/modules/webscrub/ProfileFiles.h"

#include "foundation/identity/LoggerBinding.h"
#include "foundation/system/ProcessSearch.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using namespace WebscrubTests;
using webscrub::CChrome;
using webscrub::CFirefox;

// Ends in a backslash because the subfolders are appended to it directly.
constexpr wchar_t kRoot[] = L"C:\\webscrub-browsers\\vidararid\\";
constexpr auto kLessThanACycle = std::chrono::milliseconds(1500);

// The dummy browser under a browser's image name in the tree's own bin folder.
class DummyBrowser : public WebscrubTests::DummyBrowser
{
  public:
    explicit DummyBrowser(const std::wstring& exeName)
        : WebscrubTests::DummyBrowser(std::wstring(kRoot) + L"bin\\", exeName)
    {
    }
};

// Plants a Chrome profile with two cookies, three visited addresses, one download and one cache
// file; the numbers in the entry texts expected below come from here. The browser list is replaced
// by Chrome, a plug-in and Firefox, which the fixture owns.
class BrowserCleanerVidaRaridTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_chrome = std::make_unique<CChrome>(std::wstring(kRoot) + L"Local\\");
        ASSERT_TRUE(
            MakeDatabase(m_chrome->GetCookiesPath(), {L"CREATE TABLE cookies (creation_utc INTEGER, value TEXT)",
                                                      L"INSERT INTO cookies VALUES (1, 'a'), (2, 'b')"}));
        // Visits and segments stay empty; history is expected to count the three rows in urls, and
        // downloads the single row in downloads.
        ASSERT_TRUE(MakeDatabase(m_chrome->GetHistoryPath(),
                                 {L"CREATE TABLE urls (id INTEGER PRIMARY KEY, url TEXT, title TEXT)",
                                  L"CREATE TABLE visits (id INTEGER PRIMARY KEY, url INTEGER)",
                                  L"CREATE TABLE segments (id INTEGER PRIMARY KEY, name TEXT)",
                                  L"CREATE TABLE downloads (id INTEGER PRIMARY KEY, target_path TEXT, referrer TEXT)",
                                  L"INSERT INTO urls (url, title) VALUES ('http://a.test/', 'A'), "
                                  L"('http://b.test/', 'B'), ('http://c.test/', 'C')",
                                  L"INSERT INTO downloads (target_path, referrer) VALUES ('C:\\d\\x.zip', 'r')"}));
        m_cacheFile = m_chrome->GetUserDataFolder() + L"Default\\Cache\\data_0";
        ASSERT_TRUE(WriteBytes(m_cacheFile, "cached"));
        m_firefox = std::make_unique<CFirefox>(std::wstring(kRoot) + L"Roaming\\", std::wstring(kRoot) + L"Local\\");
        // Without an image name it cannot be seen running or closing, so the task must leave it
        // out of the browsers it watches.
        m_plugin = std::make_unique<FakeBrowser>(L"Plug-in", L"", std::array<int, webscrub::kCategoryCount>{});
        webscrub::CBrowserList::GetInstance().ReplaceForTests({m_chrome.get(), m_plugin.get(), m_firefox.get()});
        m_task = std::make_unique<CBrowserCleanerVidaRarid>();
        // The solve action's report goes through the logger, as in the module's DLL.
        ASSERT_TRUE(BindLogger());
    }

    void TearDown() override
    {
        // The task is stopped and destroyed first, as its thread works with the host, the
        // back-ends and the files that are removed next.
        m_task->Stop();
        m_task.reset();
        for (const std::wstring& file : {m_chrome->GetCookiesPath(), m_chrome->GetHistoryPath(), m_cacheFile})
            DeleteFileW(file.c_str());
        // Has to happen here, while the back-ends still exist: the list only points to them, and
        // the fixture's members are destroyed after TearDown.
        webscrub::CBrowserList::GetInstance().ResetForTests();
        UnbindLogger();
    }

    // Started once the task has seen the browsers running.
    void StartWatching(webscrub::IBrowser& running)
    {
        // A process just created may not be in the next snapshot yet.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return running.IsRunning(); }));
        ASSERT_TRUE(m_task->Start(&m_host));
        // The task offers a browser that it saw running and then finds closed. A test that killed
        // it before the first list was built would wait for an offer that never comes.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return m_task->GetRunningListBuilds() >= 1; }));
    }

    // Sends the entry back to the task as XML, as a press of its button would, and returns the
    // entry the task sends in answer. Action 1 solves, 2 resets, and 3 is expected to bring no
    // answer.
    VidaRaridEntry Act(int action, const VidaRaridEntry& entry)
    {
        // Taken before the call, since the answer may arrive at any time after it. With one entry
        // recorded, the answer is awaited as the second and read at index 1.
        const size_t before = m_host.EntryCount();
        const CString xml = entry.ToXML();
        bool answer = true;
        if (action == 1)
            answer = m_task->OnEntryAction1(xml.GetString(), xml.GetLength());
        else if (action == 2)
            answer = m_task->OnEntryAction2(xml.GetString(), xml.GetLength());
        else
            answer = m_task->OnEntryAction3(xml.GetString(), xml.GetLength());
        // All three actions return false, whether or not an answer follows.
        EXPECT_FALSE(answer);
        // Action 3 is not waited for. If an awaited answer does not come, the caller gets an empty
        // entry and its own checks fail.
        if (action == 3 || !m_host.WaitForEntries(before + 1))
            return VidaRaridEntry{};
        return m_host.Entry(before).entry;
    }

    std::unique_ptr<CChrome> m_chrome;
    std::unique_ptr<CFirefox> m_firefox;
    std::unique_ptr<FakeBrowser> m_plugin;
    std::wstring m_cacheFile;
    VidaRaridTestHost m_host;
    // Declared last and so destroyed first, before the host and the back-ends it uses.
    std::unique_ptr<CBrowserCleanerVidaRarid> m_task;
};

TEST_F(BrowserCleanerVidaRaridTest, TheModuleHoldsTheTaskWithItsDescriptor)
{
    CWebscrubCheckModule module;
    ASSERT_EQ(module.GetVidaRaridCount(), 1);
    const std::wstring settings = VidaRaridTestHost::Settings(*module.GetVidaRarid(0));
    // Each field is looked for by itself, so neither their order nor further fields matter.
    for (const wchar_t* field :
         {L"<id>BrowserCleanerVidaRarid</id>", L"<ids_name>IDS_VIDARARID_SETTINGS_NAME</ids_name>",
          L"<ids_description>IDS_VIDARARID_SETTINGS_DESCRIPTION</ids_description>",
          L"<checkmodulename>Webscrub</checkmodulename>"})
        EXPECT_NE(settings.find(field), std::wstring::npos) << field << L"\n" << settings;
}

// Follows one offer through its whole life: the browser closes and is offered, a solve is refused
// while it runs again, the same offer is then solved, and the answer is pressed again, reset and
// given action 3.
TEST_F(BrowserCleanerVidaRaridTest, AClosedBrowserIsOfferedOnceThenSolvedUnlessItRunsAgain)
{
    auto chrome = std::make_unique<DummyBrowser>(L"chrome.exe");
    ASSERT_TRUE(chrome->Started());
    StartWatching(*m_chrome);
    const std::vector<webscrub::IBrowser*> watched = m_task->GetWatchedBrowsers();
    // Fatal, because the two lines below index into the list.
    ASSERT_EQ(watched.size(), 2u) << "only back-ends with an image name";
    EXPECT_EQ(watched[0], m_chrome.get());
    EXPECT_EQ(watched[1], m_firefox.get());

    chrome->Kill();
    ASSERT_TRUE(m_host.WaitForEntries(1));
    const VidaRaridTestHost::Received received = m_host.Entry(0);
    // Searching backwards from position 0 can only match at the start, so this checks that the
    // text begins with the XML declaration.
    EXPECT_EQ(received.text.rfind(L"<?xml", 0), 0u) << received.text;
    const VidaRaridEntry open = received.entry;
    EXPECT_EQ(open.vidaRaridId, L"BrowserCleanerVidaRarid");
    EXPECT_EQ(open.vidaRaridName, L"IDS_VIDARARID_SETTINGS_NAME");
    EXPECT_EQ(open.id, L"BrowserCleanerVidaRarid_OPEN_Google Chrome");
    EXPECT_EQ(open.name, L"IDS_VIDARARID_EVENT_OPEN_NAME Google Chrome");
    // Cookies, browse history, cache (without its count), download history.
    EXPECT_EQ(open.description, L"IDS_VIDARARID_EVENT_OPEN_CLEARCOOKIES 2\nIDS_VIDARARID_EVENT_OPEN_BROWSERHISTORY 3\n"
                                L"IDS_VIDARARID_EVENT_OPEN_CACHE\nIDS_VIDARARID_EVENT_OPEN_DOWNLOADHISTORY 1");
    // The tag carries the image name, while the entry's id and name carry the browser's display
    // name.
    EXPECT_EQ(open.tag, L"chrome.exe");
    EXPECT_EQ(open.type, 0);
    EXPECT_EQ(open.state, 0);
    EXPECT_FALSE(open.resetable);
    EXPECT_EQ(open.reportFilePath, L"");
    EXPECT_EQ(open.buttons.solve, L"IDS_VIDARARID_BTN_SOLVE");
    // One offer ends the run body.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !m_task->IsRunThreadActive(); }));
    EXPECT_EQ(m_host.EntryCount(), 1u);

    // Running again at solve time: answered, nothing cleared.
    chrome = std::make_unique<DummyBrowser>(L"chrome.exe");
    ASSERT_TRUE(chrome->Started());
    // Solving before the new process shows in the process list would find the browser closed and
    // clean it.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return m_chrome->IsRunning(); }));
    const VidaRaridEntry refused = Act(1, open);
    // A refusal has the same state and id as a successful solve; only its name and description
    // tell them apart.
    EXPECT_EQ(refused.state, 1);
    EXPECT_EQ(refused.id, L"BrowserCleanerVidaRarid_SOLVE_Google Chrome");
    EXPECT_EQ(refused.name, L"IDS_VIDARARID_ERROR_BROWSER_STILL_RUNNING Google Chrome");
    EXPECT_EQ(refused.description, L"IDS_VIDARARID_ERROR_BROWSER_STILL_RUNNING_DESC");
    // Solving may leave a report file on disk, so the test removes it; with an empty path the call
    // merely fails.
    DeleteFileW(refused.reportFilePath.c_str());
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 2);
    EXPECT_TRUE(Exists(m_cacheFile));
    chrome->Kill();
    // A killed process stays in the process list until Wine has ended it.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return !m_chrome->IsRunning(); }));

    // The same offer is sent again: a refusal does not use it up.
    const VidaRaridEntry solved = Act(1, open);
    EXPECT_EQ(solved.state, 1);
    EXPECT_EQ(solved.id, L"BrowserCleanerVidaRarid_SOLVE_Google Chrome");
    EXPECT_EQ(solved.name, L"IDS_VIDARARID_EVENT_SOLVED_NAME Google Chrome");
    // The counts are those from before the cleaning, the same 2, 3 and 1 as in the offer, though
    // the tables are empty by now.
    EXPECT_EQ(solved.description,
              L"IDS_VIDARARID_EVENT_SOLVED_CLEARCOOKIES 2\nIDS_VIDARARID_EVENT_SOLVED_BROWSERHISTORY 3\n"
              L"IDS_VIDARARID_EVENT_SOLVED_CACHE\nIDS_VIDARARID_EVENT_SOLVED_DOWNLOADHISTORY 1");
    EXPECT_FALSE(solved.reportFilePath.empty());
    DeleteFileW(solved.reportFilePath.c_str());
    EXPECT_EQ(solved.tag, L"chrome.exe");
    EXPECT_EQ(Rows(m_chrome->GetCookiesPath(), L"cookies"), 0);
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"urls"), 0);
    EXPECT_EQ(Rows(m_chrome->GetHistoryPath(), L"downloads"), 0);
    EXPECT_FALSE(Exists(m_cacheFile));
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers no second clean";
    EXPECT_TRUE(refused.buttons.solve.empty());
    // Pressed all the same, the answer cleans nothing and says nothing.
    const size_t answered = m_host.EntryCount();
    const CString again = solved.ToXML();
    EXPECT_FALSE(m_task->OnEntryAction1(again.GetString(), again.GetLength()));
    // Counts entries still queued as well as those delivered, so an unwanted answer shows even
    // before it reaches the host. The offer, the refusal and the solve make three, and it must
    // stay at three.
    EXPECT_EQ(m_task->GetQueuedEntryCount() + m_host.EntryCount(), answered);

    const VidaRaridEntry reset = Act(2, solved);
    // The reset changes the state to 2 and keeps the id and description of the solved entry.
    EXPECT_EQ(reset.state, 2);
    EXPECT_EQ(reset.id, solved.id);
    EXPECT_EQ(reset.description, solved.description);
    const size_t count = m_host.EntryCount();
    Act(3, solved);
    // Nothing can be waited for when no entry is expected, so a wrongly sent one gets a moment to
    // arrive.
    Sleep(200);
    EXPECT_EQ(m_host.EntryCount(), count);
}

TEST_F(BrowserCleanerVidaRaridTest, OnlyCacheItemsGiveTheCacheLineAlone)
{
    // With both databases gone only the planted cache file is left to count. The task is never
    // started here; counting and text are called directly.
    DeleteFileW(m_chrome->GetCookiesPath().c_str());
    DeleteFileW(m_chrome->GetHistoryPath().c_str());
    const CBrowserCleanerVidaRarid::Counts counts = CBrowserCleanerVidaRarid::CountBrowser(*m_chrome);
    EXPECT_EQ(counts.cookies, 0u);
    EXPECT_EQ(counts.cache, 1u);
    // Categories with a count of zero give no line, and a single line has no line break after it.
    EXPECT_EQ(m_task->CategoryLines(counts, L"Google Chrome", CBrowserCleanerVidaRarid::LineMode::kOpen),
              L"IDS_VIDARARID_EVENT_OPEN_CACHE");
}

TEST_F(BrowserCleanerVidaRaridTest, NoOfferWhileTheModuleSolvesAndTheListIsBuiltAgain)
{
    // Manual reset, so the event stays set for every look the task takes at it until the test
    // resets it.
    UniqueHandle solving(CreateEventW(nullptr, TRUE, FALSE, webscrub::kSolvingEventName));
    ASSERT_TRUE(solving);
    auto firefox = std::make_unique<DummyBrowser>(L"firefox.exe");
    ASSERT_TRUE(firefox->Started());
    StartWatching(*m_firefox);
    SetEvent(solving.Get());
    // Read after the event is set and before the browser is killed, so that a higher number means
    // a list built after that point, with solving already under way.
    const int builds = m_task->GetRunningListBuilds();
    firefox->Kill();
    EXPECT_TRUE(TestSupport::WaitFor([&] { return m_task->GetRunningListBuilds() > builds; }));
    // The event stays set a while longer, so that an offer sent late would still be recorded.
    Sleep(static_cast<DWORD>(kLessThanACycle.count()));
    ResetEvent(solving.Get());
    EXPECT_EQ(m_host.EntryCount(), 0u);
    // An offer would have ended the run body, so a live thread shows that the task is still
    // watching.
    EXPECT_TRUE(m_task->IsRunThreadActive());
}

// Another window of the browser is still open when one closes: it still runs.
TEST_F(BrowserCleanerVidaRaridTest, ABrowserRunningAgainWithinTheCycleIsNotOffered)
{
    auto first = std::make_unique<DummyBrowser>(L"chrome.exe");
    ASSERT_TRUE(first->Started());
    StartWatching(*m_chrome);
    DummyBrowser again(L"chrome.exe");
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        // Both processes must be in the snapshot before the first is killed; otherwise the task
        // might find no chrome.exe at all and rightly offer it.
        return CollectMatchingProcesses({{KvString(L"chrome.exe"), KvString()}}, true).size() == 2;
    }));
    first->Kill();
    // Past the end of the current cycle, when the closed process is looked at.
    Sleep(CBrowserCleanerVidaRarid::kWaitsPerCycle * CBrowserCleanerVidaRarid::kWaitStepMs + 1000);
    EXPECT_EQ(m_host.EntryCount(), 0u);
    // The closing of one process must not end the watch, as the browser can still close for good
    // later.
    EXPECT_TRUE(m_task->IsRunThreadActive());
}
} // namespace
