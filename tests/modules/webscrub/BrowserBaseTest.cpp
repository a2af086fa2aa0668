/*
 * Checks mask matching, the lists a back-end caches for each category, and the browser list's
 * look-ups. FakeBrowser stands in for a real back-end and counts reads and clears, so a test can
 * tell a cached answer from a new read. The browser list is one instance shared by the whole
 * process, so each test that touches it ends by resetting it.
 */
#include "modules/webscrub/browsers/BrowserFiles.h"
#include "modules/webscrub/browsers/BrowserList.h"
#include "tests/modules/webscrub/FakeBrowser.h"

#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::CBrowserList;
using WebscrubTests::FakeBrowser;

// A mask must cover the whole text: "\Cache" fails "*Cache*\*" for want of a backslash after the
// word, and "shadercache" fails by its small c. "?" takes exactly one character, "*" also none.
TEST(BrowserMaskTest, WholeTextCaseSensitive)
{
    const struct
    {
        const wchar_t* text;
        const wchar_t* mask;
        bool matches;
    } cases[] = {
        {L"\\users\\me\\user data\\Default\\Cache\\", L"*Cache*\\*", true},
        {L"\\users\\me\\user data\\Default\\Code Cache\\js\\", L"*Cache*\\*", true},
        {L"\\users\\me\\user data\\shadercache\\", L"*Cache*\\*", false},
        {L"\\Cache", L"*Cache*\\*", false},
        {L"data_0", L"*", true},
        {L"", L"*", true},
        {L"abc", L"a?c", true},
        {L"abbc", L"a?c", false},
        {L"abc", L"ab", false},
        {L"aXbXc", L"*b*c", true},
        {L"ABC", L"abc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webscrub::MatchesMask(c.text, c.mask), c.matches) << c.text << L" ~ " << c.mask;
}

TEST(BrowserCacheTest, ReadsOnceUntilRefreshAndKeepsItemsAfterClear)
{
    FakeBrowser browser(L"Fake", L"", {3, 0, 0, 0, 0});
    EXPECT_EQ(browser.GetCookies(false).size(), 3u);
    EXPECT_EQ(browser.GetCookies(false).size(), 3u);
    // Two gets, one read: the second is answered from the cached list.
    EXPECT_EQ(browser.reads[webscrub::kCookies], 1);

    browser.ClearCookies();
    EXPECT_EQ(browser.clears[webscrub::kCookies], 1);
    EXPECT_EQ(browser.GetCookies(false).size(), 3u) << "a clear leaves the cached list";
    // The refresh is the second read and finds the category cleared, so the cached list is now
    // empty.
    EXPECT_EQ(browser.GetCookies(true).size(), 0u);

    // An empty category is read at every get and never cleared.
    browser.ClearCookies();
    EXPECT_EQ(browser.clears[webscrub::kCookies], 1);
    (void)browser.GetCookies(false);
    // One read for the first get, one for the refresh and one for the get on the empty list;
    // clearing adds none.
    EXPECT_EQ(browser.reads[webscrub::kCookies], 3);
}

TEST(BrowserCacheTest, GuardKeepsWhatWasReadBeforeAFailure)
{
    for (int failure : {1, 2})
    {
        TestSupport::TraceLogWatch log;
        FakeBrowser browser(L"Fake", L"", {0, 5, 0, 0, 0});
        browser.failFill = failure;
        // Five downloads are planted, but the get returns the one read before the failure instead
        // of throwing or dropping it.
        EXPECT_EQ(browser.GetDownloadHistory(true).size(), 1u) << failure;
        EXPECT_TRUE(log.Contains(L"Webscrub ## ")) << failure;
    }
}

TEST(BrowserCacheTest, EmptyImageNameNeverRuns)
{
    // Calls IBrowser's own IsRunning and Close, which FakeBrowser's would otherwise hide.
    struct Plain : FakeBrowser
    {
        Plain() : FakeBrowser(L"Plain", L"", {}) {}
        bool IsRunning() override { return IBrowser::IsRunning(); }
        void Close() override { IBrowser::Close(); }
    } plain;
    EXPECT_FALSE(plain.IsRunning());
    plain.Close();

    // Has an image name that no process bears, so here the answer comes from looking for it, not
    // from the name being empty.
    struct Absent : FakeBrowser
    {
        Absent() : FakeBrowser(L"Absent", L"no-such-browser-7f3.exe", {}) {}
        bool IsRunning() override { return IBrowser::IsRunning(); }
    } absent;
    EXPECT_FALSE(absent.IsRunning());
}

TEST(BrowserListTest, FindsByNameLastAndByImageFirst)
{
    FakeBrowser first(L"Same Name", L"one.exe", {});
    FakeBrowser second(L"same name", L"ONE.EXE", {});
    FakeBrowser other(L"Google Chrome", L"chrome.exe", {});
    CBrowserList& list = CBrowserList::GetInstance();
    list.ReplaceForTests({&first, &second, &other});

    // Both names differ only in case, so both match and the later entry wins; by image name the
    // earlier one does.
    EXPECT_EQ(list.FindByName(L"SAME NAME"), &second);
    EXPECT_EQ(list.FindByExeName(L"one.exe"), &first);
    EXPECT_EQ(list.FindByName(L"google chrome"), &other);
    EXPECT_EQ(list.FindByName(L"Chrome"), nullptr);
    EXPECT_EQ(list.FindByExeName(L"firefox.exe"), nullptr);
    EXPECT_EQ(list.GetBrowsers().size(), 3u);
    // The list holds pointers to this test's local browsers, so it must let go of them before they
    // are destroyed.
    list.ResetForTests();
}

TEST(BrowserListTest, InstallationIsDecidedOnce)
{
    CBrowserList& list = CBrowserList::GetInstance();
    list.ResetForTests();
    const auto browsers = list.GetBrowsers();
    // Internet Explorer is always there; the others only with their keys or folders, in the fixed order.
    const std::vector<std::wstring> order = {L"Google Chrome",
                                             L"Microsoft Edge",
                                             L"Mozilla Firefox",
                                             L"Macromedia Flash",
                                             L"Microsoft Internet Explorer",
                                             L"Microsoft Silverlight"};
    ASSERT_NE(list.FindByExeName(L"IEXPLORE.EXE"), nullptr);
    size_t at = 0;
    for (webscrub::IBrowser* browser : browsers)
    {
        // The position only moves forward. With Edge and Internet Explorer alone it goes from 0 to
        // 1 and then to 4; a browser out of order runs it to 6, the end, and fails the check
        // below.
        while (at < order.size() && order[at] != browser->GetName())
            ++at;
        EXPECT_LT(at, order.size()) << browser->GetName();
    }
    EXPECT_EQ(list.GetBrowsers().size(), browsers.size());
    (void)list.FindByName(L"Google Chrome");
    // All the look-ups above, by name, by image and of the whole list, share one detection.
    EXPECT_EQ(list.GetFillCount(), 1);
    list.ResetForTests();
}
} // namespace
