// The browser cleaner's task under the real vidararid host: the test copy of
// the module (BrowserWatch) watches one Chrome whose profile is built from the
// browser's own layouts. Once the dummy browser running as chrome.exe ends,
// the entry reaches the cockpit with its Solve button; a press clears the
// four categories through the back-end's clear, which backs each database up
// first, and leaves the rest of the profile byte for byte; and the task stops
// before its module goes.
#include "modules/outside/vidazuzevudiruv/VidaRaridHost.h"
#include "modules/webscrub/browsers/Chrome.h"
#include "outside/common/UserContentFiles.h"
#include "tests/modules/outside/vidazuzevudiruv/HostFixture.h"
#include "tests/modules/webscrub/DummyBrowser.h"
#include "tests/modules/webscrub/FolderChanges.h"
#include "tests/modules/webscrub/ProfileFiles.h"
#include "tests/support/ModuleEntryPoints.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace WebscrubTests;

constexpr wchar_t kTask[] = L"BrowserCleanerVidaRarid";
constexpr wchar_t kModule[] = L"BrowserWatch";

using WatchListBuilds = int(__stdcall*)();

// The report files this process wrote.
std::vector<std::wstring> OwnReports(const std::wstring& folder)
{
    const std::wstring mark = L"-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    std::vector<std::wstring> own;
    for (const std::wstring& name : TestSupport::EntriesOf(folder))
    {
        if (name.rfind(L"report-", 0) == 0 && name.find(mark) != std::wstring::npos)
            own.push_back(name);
    }
    return own;
}

// The place of the first change of that kind and name; -1 when none.
int PlaceOf(const std::vector<std::wstring>& changes, const std::wstring& change)
{
    const auto found = std::find(changes.begin(), changes.end(), change);
    return found == changes.end() ? -1 : static_cast<int>(found - changes.begin());
}
} // namespace

TEST(HostedBrowserTaskTest, AClosedChromeIsOfferedInTheCockpitAndAPressClearsItsTracesAfterABackup)
{
    TestSupport::SandboxFolder sandbox;
    const std::wstring local = sandbox.CreateFolder(L"Local");
    webscrub::CChrome chrome(local);
    const std::wstring userData = chrome.GetUserDataFolder();
    const std::wstring profile = userData + L"default\\";
    const std::wstring history = profile + L"History";
    const std::wstring cookies = profile + L"Network\\Cookies";
    BuildFromSchema(history, L"chrome-history-70.sql");
    BuildFromSchema(cookies, L"chrome-cookies-20.sql");
    BuildFromSchema(profile + L"Web Data", L"chrome-webdata-160.sql");
    BuildFromSchema(profile + L"Login Data", L"chrome-logindata-43.sql");
    const std::vector<std::wstring> cache = {profile + L"Cache\\Cache_Data\\data_0",
                                             profile + L"Cache\\Cache_Data\\f_000001"};
    for (const std::wstring& file : cache)
        ASSERT_TRUE(WriteBytes(file, "cached"));
    ASSERT_TRUE(WriteBytes(userData + L"Local State", "{\"profile\":{\"info_cache\":{\"Default\":{}}}}"));
    ASSERT_TRUE(WriteBytes(profile + L"Bookmarks", "{\"roots\":{\"bookmark_bar\":{\"children\":[]}},\"version\":1}"));
    // Form history, logins, bookmarks and settings are not the task's to clear.
    const std::vector<std::wstring> decoys = {profile + L"Web Data", profile + L"Login Data", userData + L"Local State",
                                              profile + L"Bookmarks"};
    std::vector<std::string> decoyBytes;
    for (const std::wstring& decoy : decoys)
        decoyBytes.push_back(ReadBytes(decoy));
    ASSERT_EQ(chrome.GetCookiesPath(), cookies);
    const size_t cookieCount = chrome.GetCookies(true).size();
    const size_t browseCount = chrome.GetBrowseHistory(true).size();
    const size_t downloadCount = chrome.GetDownloadHistory(true).size();
    ASSERT_EQ(chrome.GetCache(true).size(), cache.size());
    for (size_t count : {cookieCount, browseCount, downloadCount})
        ASSERT_GT(count, 0u);
    const auto lines = [&](const std::wstring& mode) {
        return L"IDS_VIDARARID_EVENT_" + mode + L"_CLEARCOOKIES " + std::to_wstring(cookieCount) +
               L"\nIDS_VIDARARID_EVENT_" + mode + L"_BROWSERHISTORY " + std::to_wstring(browseCount) +
               L"\nIDS_VIDARARID_EVENT_" + mode + L"_CACHE\nIDS_VIDARARID_EVENT_" + mode + L"_DOWNLOADHISTORY " +
               std::to_wstring(downloadCount);
    };

    const ScopedEnvironmentVariable place(L"ALTIVO_BROWSERWATCH_LOCAL", local);
    auto browser = std::make_unique<DummyBrowser>(sandbox.Path(L"bin\\"), webscrub::CChrome::kExeName);
    ASSERT_TRUE(browser->Started());
    ASSERT_TRUE(TestSupport::WaitFor([&] { return chrome.IsRunning(); }));
    HostFixture fixture(kModule);
    RecordingCockpit cockpit;
    const std::wstring reports = UserContentFolder() + L"\\reports\\";
    const std::vector<std::wstring> reportsBefore = OwnReports(reports);
    TestSupport::TraceLogWatch trace;
    {
        vidazuzevudiruv::VidaRaridHost host(fixture.Seams());
        host.SetCockpit(&cockpit);
        host.Start(fixture.InstallFolder());
        const auto listBuilds = ModuleEntryPoint<WatchListBuilds>(
            GetModuleHandleW((fixture.ModuleFolder() + kModule + L".dll").c_str()), "WatchListBuildsOfModule");
        ASSERT_NE(listBuilds, nullptr) << trace.NewText().c_str();
        // Ended before the task has seen it run, the browser would never count as closed.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return listBuilds() >= 1; })) << trace.NewText().c_str();
        browser->Kill();
        // A closed browser is looked for once a watch cycle of about five seconds.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.MessagesOf(kTask).size() == 1; }))
            << trace.NewText().c_str();
        const RecordedMessage open = cockpit.MessagesOf(kTask).front();
        EXPECT_EQ(open.header, L"IDS_VIDARARID_EVENT_OPEN_NAME Google Chrome");
        EXPECT_EQ(open.text, lines(L"OPEN"));
        ASSERT_EQ(open.buttons.size(), 1u);
        EXPECT_EQ(open.buttons[0],
                  std::make_pair(std::wstring(L"IDS_VIDARARID_BTN_SOLVE"), vidazuzevudiruv::kActionSolve));
        EXPECT_EQ(Rows(cookies, L"cookies"), static_cast<int>(cookieCount)) << "nothing cleared before the press";

        // A browser still ending would be answered as running.
        ASSERT_TRUE(TestSupport::WaitFor([&] { return !chrome.IsRunning(); }));
        FolderChanges changes(profile);
        ASSERT_TRUE(cockpit.Press(open.header, vidazuzevudiruv::kActionSolve));
        ASSERT_TRUE(TestSupport::WaitFor([&] { return cockpit.MessagesOf(kTask).size() == 2; }))
            << trace.NewText().c_str();
        const RecordedMessage solved = cockpit.MessagesOf(kTask).back();
        EXPECT_EQ(solved.header, L"IDS_VIDARARID_EVENT_SOLVED_NAME Google Chrome");
        EXPECT_EQ(solved.text, lines(L"SOLVED"));
        EXPECT_TRUE(trace.OwnLinesContain(L"VIDARARID action 1 on BrowserCleanerVidaRarid"));
        EXPECT_TRUE(trace.OwnLinesContain(
            L"VIDARARID entry BrowserCleanerVidaRarid: BrowserCleanerVidaRarid_SOLVE_Google Chrome state 1"));

        // Each database was copied aside before the file itself changed, and the copy went once the clear held.
        // (The journal may come first: the statements run in memory until the commit.)
        const std::vector<std::wstring> databases = {L"History", L"Network\\Cookies"};
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            return std::all_of(databases.begin(), databases.end(), [&](const std::wstring& name) {
                return PlaceOf(changes.Seen(), L"removed " + name + L" backup") >= 0;
            });
        })) << Utf8(changes.Text());
        const std::vector<std::wstring> seen = changes.Seen();
        SCOPED_TRACE(Utf8(changes.Text()));
        for (const std::wstring& name : databases)
        {
            SCOPED_TRACE(Utf8(name));
            const int backup = PlaceOf(seen, L"added " + name + L" backup");
            const int changed = PlaceOf(seen, L"modified " + name);
            EXPECT_GE(backup, 0);
            EXPECT_GE(changed, 0);
            EXPECT_LT(backup, changed);
            EXPECT_LT(changed, PlaceOf(seen, L"removed " + name + L" backup"));
            EXPECT_FALSE(Exists(profile + name + L" backup"));
        }
    }
    const std::wstring stopped = trace.NewText();
    EXPECT_NE(stopped.find(L"VIDARARID unload BrowserWatch"), std::wstring::npos) << stopped.c_str();
    EXPECT_LT(stopped.find(L"VIDARARID stop BrowserCleanerVidaRarid"), stopped.find(L"VIDARARID unload BrowserWatch"));

    EXPECT_EQ(Rows(cookies, L"cookies"), 0);
    EXPECT_EQ(Rows(history, L"urls"), 0);
    EXPECT_EQ(Rows(history, L"visits"), 0);
    EXPECT_EQ(Rows(history, L"downloads"), 0);
    for (const std::wstring& file : cache)
        EXPECT_FALSE(Exists(file)) << Utf8(file);
    for (size_t i = 0; i < decoys.size(); ++i)
        EXPECT_EQ(ReadBytes(decoys[i]), decoyBytes[i]) << Utf8(decoys[i]);

    for (const std::wstring& name : OwnReports(reports))
    {
        if (std::find(reportsBefore.begin(), reportsBefore.end(), name) == reportsBefore.end())
            DeleteFileW((reports + name).c_str());
    }
}
