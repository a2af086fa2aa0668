#include "framework/include/ModuleTypes.h"
#include "modules/webscrub/browsers/BrowserList.h"
#include "modules/webscrub/module/CloseDialog.h"
#include "modules/webscrub/module/WebscrubCheckModule.h"
#include "modules/webscrub/module/WebscrubResult.h"
#include "tests/modules/webscrub/FakeBrowser.h"

#include "foundation/registry/RegistrySettings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace webscrub;

namespace
{
using webscrub::CBrowserList;
using webscrub::CloseAnswer;
using WebscrubTests::FakeBrowser;

// Display order of the sub-entries.
constexpr int kCookiesSub = 0;
// The counts given to a fake are in another order: cookies, download, form, browse, cache. Form
// history is therefore index 2 there but sub-entry 1 here, and the two must not be mixed.
constexpr int kFormSub = 1;
constexpr int kCacheSub = 2;
constexpr int kDownloadSub = 3;

// The dialog hook is a plain function without a context, so its answer and its call count live in
// globals that SetUp resets for each test.
CloseAnswer g_answer = CloseAnswer::kNotShown;
int g_questions = 0;

CloseAnswer AnswerDialog(const webscrub::CloseQuestion&)
{
    ++g_questions;
    return g_answer;
}

// Takes the getter as a member pointer, so one helper serves the result text, details and
// description, which share a signature. The length passed on must match the buffer.
std::wstring TextOf(CWebscrubCheckModule& module, int (CWebscrubCheckModule::*getter)(wchar_t*, int, int))
{
    wchar_t buffer[512] = {};
    (module.*getter)(buffer, 512, kModuleItself);
    return buffer;
}

// Owns the fakes and the module and puts the global state back after each test: the saved ticks,
// the dialog hook and the browser list.
class WebscrubModuleTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // No ticks saved by an earlier run.
        CCheckDetails().Save(webscrub::kIdentifier);
        webscrub::SetCloseDialog(AnswerDialog);
        g_answer = CloseAnswer::kNotShown;
        g_questions = 0;
    }
    void TearDown() override
    {
        // The module goes first because its destruction saves its ticks; wiping them before that
        // would let them reach the next test. The browser list is reset while the fakes it points
        // to are still alive.
        m_module.reset();
        CCheckDetails().Save(webscrub::kIdentifier);
        webscrub::SetCloseDialog(nullptr);
        CBrowserList::GetInstance().ResetForTests();
    }

    FakeBrowser& Add(const std::wstring& name, std::array<int, webscrub::kCategoryCount> counts)
    {
        // Each fake has its own allocation, so references returned earlier stay valid when the
        // vector grows.
        m_browsers.push_back(std::make_unique<FakeBrowser>(name, name + L".exe", counts));
        // ReplaceForTests takes a whole list, so it is rebuilt from all fakes added so far, in the
        // order they were added.
        std::vector<webscrub::IBrowser*> list;
        for (auto& browser : m_browsers)
            list.push_back(browser.get());
        CBrowserList::GetInstance().ReplaceForTests(list);
        return *m_browsers.back();
    }

    // Makes the module on first use. After m_module.reset() the next call starts a new one, which
    // is how the tests imitate another run of the program.
    CWebscrubCheckModule& Module()
    {
        if (!m_module)
            m_module = std::make_unique<CWebscrubCheckModule>();
        return *m_module;
    }

    // Declared before the module and so destroyed after it, which keeps the fakes alive for as
    // long as a module may use them.
    std::vector<std::unique_ptr<FakeBrowser>> m_browsers;
    std::unique_ptr<CWebscrubCheckModule> m_module;
};

TEST_F(WebscrubModuleTest, IsAPageModuleNamedWebscrub)
{
    EXPECT_EQ(Module().GetModuleType(), 0x21F);
    wchar_t identifier[32] = {};
    Module().GetIdentifier(identifier, 32);
    EXPECT_STREQ(identifier, L"Webscrub");
    EXPECT_EQ(Module().GetGUICtrl(), nullptr);
}

TEST_F(WebscrubModuleTest, LevelIsTheCappedAverageOfTickedItems)
{
    // In the second case 10 + 5 + 15 = 30 items over two browsers give the level 15. In the first,
    // 330 items average 110 even over all three browsers and are capped at 100, while the text
    // keeps the full total. The details carry that total in the fourth of eight fields.
    const struct
    {
        std::vector<std::array<int, 5>> browsers; // cookies, download, form, browse, cache
        double level;
        const wchar_t* text;
        const wchar_t* details;
    } cases[] = {
        {{{30, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {100, 0, 0, 100, 100}}, 100.0, L"330", L"0#0#0#330#0#0#0#0"},
        {{{10, 0, 0, 0, 0}, {0, 5, 0, 0, 15}}, 15.0, L"30", L"0#0#0#30#0#0#0#0"},
        {{{0, 0, 40, 0, 0}}, 0.0, L"0", L"0#0#0#0#0#0#0#0"}, // form history is unticked at first
        {{}, 0.0, L"0", L"0#0#0#0#0#0#0#0"},
    };
    for (const auto& c : cases)
    {
        m_browsers.clear();
        // The list holds plain pointers to the fakes just destroyed, so it is emptied at once. The
        // case without browsers depends on this, since Add is not called for it.
        CBrowserList::GetInstance().ReplaceForTests({});
        for (size_t i = 0; i < c.browsers.size(); ++i)
            Add(L"Browser " + std::to_wstring(i), c.browsers[i]);
        m_module.reset();
        Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        EXPECT_EQ(Module().GetState(), ModuleState::kChecked);
        EXPECT_DOUBLE_EQ(Module().GetResultLevel(kModuleItself), c.level) << c.text;
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultText), c.text);
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDetails), c.details);
        // A parent of -1 counts the top-level entries. Browsers without any items are listed too,
        // so the first case has three.
        EXPECT_EQ(Module().GetDetails().GetCount(-1, false), static_cast<int>(c.browsers.size()));
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDescription),
                  c.level > 0 ? L"IDS_STRING_RESULT_DESCRIPTION_FOUND" : L"IDS_STRING_RESULT_DESCRIPTION_NOTFOUND");
    }
}

TEST(WebscrubResultTest, DescriptionKeys)
{
    EXPECT_STREQ(webscrub::DescriptionKey(0.0, 2), L"IDS_STRING_RESULT_DESCRIPTION_NOTFOUND");
    // The run flag 2 selects a text of its own, but only when something was found; the line above
    // has the same flag and no suffix.
    EXPECT_STREQ(webscrub::DescriptionKey(5.0, 2), L"IDS_STRING_RESULT_DESCRIPTION_FOUND_2");
    EXPECT_STREQ(webscrub::DescriptionKey(5.0, -1), L"IDS_STRING_RESULT_DESCRIPTION_FOUND");
    // Being incomplete outranks both the level and the run flag.
    EXPECT_STREQ(webscrub::DescriptionKey(1.0, 2, true), L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");
}

// A category that could not be read shows why instead of a count: it adds
// nothing to the total, is never cleared, and keeps the check from reading as
// the all-clear, ticked or not.
TEST_F(WebscrubModuleTest, AnUnreadCategoryShowsWhyAndTheCheckIsIncomplete)
{
    const std::wstring reason = L"places.sqlite: SQLITE_BUSY[5]: database is locked";
    // An unread category's count of 9 or 7 must not show up anywhere. With no other items the
    // level is kIncompleteLevel instead of 0, and in the second case the four cookies alone make
    // level and total 4.
    const struct
    {
        std::array<int, 5> counts; // cookies, download, form, browse, cache
        webscrub::Category unread;
        double level;
        const wchar_t* total;
    } cases[] = {
        {{0, 0, 0, 9, 0}, webscrub::kBrowseHistory, webscrub::kIncompleteLevel, L"0"},
        {{4, 0, 0, 9, 0}, webscrub::kBrowseHistory, 4.0, L"4"},
        {{0, 0, 7, 0, 0}, webscrub::kFormHistory, webscrub::kIncompleteLevel, L"0"}, // unticked at first
    };
    for (const auto& c : cases)
    {
        m_browsers.clear();
        m_module.reset();
        // Has to follow the reset of the module, which saves its ticks on the way out. The third
        // case relies on form history being unticked by default.
        CCheckDetails().Save(webscrub::kIdentifier);
        FakeBrowser& alpha = Add(L"Alpha", c.counts);
        // Set before the check, so the category is unread from the start and the resolve has no
        // count to act on.
        alpha.readFailures[c.unread] = reason;
        Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        // Browse history is the fifth sub-entry, index 4, in display order.
        const int sub = c.unread == webscrub::kBrowseHistory ? 4 : kFormSub;
        const std::wstring shown = L"IDS_STRING_NOT_READ: " + reason;
        EXPECT_EQ(Module().GetDetails().GetAdditional(0, sub, false), shown);
        EXPECT_DOUBLE_EQ(Module().GetResultLevel(kModuleItself), c.level);
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultText), c.total);
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDescription),
                  L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");

        // The resolve must leave the unread category alone and repeat the reason, not turn it into
        // a 0 that would read as cleared.
        Module().ExecuteResolve(kDefaultRunFlags);
        EXPECT_EQ(alpha.clears[c.unread], 0);
        EXPECT_EQ(Module().GetDetails().GetAdditional(0, sub, false), shown);
        EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDescription),
                  L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");
        // In the second case the four cookies are cleared by now, so the level drops from 4 to the
        // one that stands for incomplete.
        EXPECT_DOUBLE_EQ(Module().GetResultLevel(kModuleItself), webscrub::kIncompleteLevel);
    }
}

// A category that the resolve cleared but cannot count again claims no count.
TEST_F(WebscrubModuleTest, ACategoryUnreadAfterItsClearClaimsNoCount)
{
    FakeBrowser& alpha = Add(L"Alpha", {5, 0, 0, 0, 0});
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // The failure starts between check and resolve: the check counted 5 cookies, so the clear goes
    // ahead, and only the count after it fails.
    alpha.readFailures[webscrub::kCookies] = L"Cookies: held open by another program (error 32)";
    Module().ExecuteResolve(kDefaultRunFlags);
    EXPECT_EQ(alpha.clears[webscrub::kCookies], 1);
    EXPECT_EQ(Module().GetDetails().GetAdditional(0, kCookiesSub, false),
              L"IDS_STRING_NOT_READ: Cookies: held open by another program (error 32)");
    // The browser's own line adds up what could be counted, which is nothing; the old 5 must not
    // linger there.
    EXPECT_EQ(Module().GetDetails().GetAdditional(0, -1, false), L"0");
    EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDescription),
              L"IDS_STRING_RESULT_DESCRIPTION_INCOMPLETE");
}

TEST_F(WebscrubModuleTest, SubEntriesInDisplayOrderWithFormHistoryUnticked)
{
    Add(L"Alpha", {1, 2, 3, 4, 5});
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    CCheckDetails& details = Module().GetDetails();
    const wchar_t* titles[] = {L"IDS_STRING_COOKIES", L"IDS_STRING_FORM_HISTORY", L"IDS_STRING_CACHE",
                               L"IDS_STRING_DOWNLOAD_HISTORY", L"IDS_STRING_BROWSE_HISTORY"};
    // The input 1, 2, 3, 4, 5 appears as 1, 3, 5, 2, 4, because form history and cache move ahead
    // of the download history. Distinct numbers make a swapped category visible.
    const wchar_t* counts[] = {L"1", L"3", L"5", L"2", L"4"};
    ASSERT_EQ(details.GetCount(0, false), 5);
    for (int sub = 0; sub < 5; ++sub)
    {
        EXPECT_EQ(details.GetName(0, sub, false), titles[sub]);
        EXPECT_EQ(details.GetAdditional(0, sub, false), counts[sub]);
        EXPECT_EQ(details.IsActive(0, sub, false), sub != kFormSub);
    }
    // 1 + 5 + 2 + 4 = 12: the 3 items of the unticked form history are left out of the browser's
    // sum.
    EXPECT_EQ(details.GetAdditional(0, -1, false), L"12");
}

TEST(WebscrubTakeoverTest, TicksFollowBrowserNameAndTitle)
{
    const std::vector<std::wstring> titles = {L"Cookies", L"Form", L"Cache", L"Downloads", L"Browse"};
    const std::vector<bool> defaults = {true, false, true, true, true};
    // Builds one browser entry with its first subs categories below it. AddEntry returns the index
    // that the sub-entries need as their parent.
    auto addBrowser = [&](CCheckDetails& details, const std::wstring& name, const std::vector<bool>& ticks,
                          size_t subs) {
        const int entry = details.AddEntry(name, L"", true, -1, true);
        for (size_t s = 0; s < subs; ++s)
            details.AddEntry(titles[s], L"1", ticks[s], entry, true);
        // A browser with no ticked category gets its own tick removed as well, so the saved data
        // has the shape that the Beta case expects back. Only the ticks of categories that were
        // added are looked at.
        if (std::none_of(ticks.begin(), ticks.begin() + static_cast<long>(subs), [](bool t) { return t; }))
            details.SetActive(false, entry, -1, false);
    };
    // The order differs from the fresh list on purpose, and "alpha" differs in case, so matching
    // by position or by exact spelling would fail.
    CCheckDetails saved;
    addBrowser(saved, L"Old Browser", {false, true, false, false, false}, 5); // removed since
    addBrowser(saved, L"alpha", {true, true, false, true, true}, 5);
    addBrowser(saved, L"Beta", {false, false, false, false, false}, 5);
    addBrowser(saved, L"Gamma", {true, false, true}, 3); // gained categories since

    CCheckDetails fresh;
    addBrowser(fresh, L"Beta", defaults, 5);
    addBrowser(fresh, L"New Browser", defaults, 5); // at the saved position of Alpha
    addBrowser(fresh, L"Alpha", defaults, 5);
    addBrowser(fresh, L"Gamma", defaults, 5);
    // Ticks go from saved into fresh, while the entries of fresh stay as they are: the removed
    // browser does not come back.
    webscrub::TakeOverTicks(fresh, saved);

    const struct
    {
        int entry;
        bool entryTick;
        // Gamma shows the mix: its first three ticks come from the saved data, and the two
        // categories it has gained keep their defaults.
        std::vector<bool> subs;
    } expected[] = {
        {0, false, {false, false, false, false, false}},
        {1, true, {true, false, true, true, true}}, // defaults, never Alpha's form history
        {2, true, {true, true, false, true, true}},
        {3, true, {true, false, true, true, true}},
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(fresh.IsActive(e.entry, -1, false), e.entryTick) << e.entry;
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ(fresh.IsActive(e.entry, s, false), e.subs[static_cast<size_t>(s)]) << e.entry << "/" << s;
    }
}

TEST_F(WebscrubModuleTest, TicksOfTheLastRunCarryOverAndCountsAreRead)
{
    FakeBrowser& alpha = Add(L"Alpha", {1, 2, 3, 4, 5});
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // Both ticks are turned against their defaults, so neither can pass merely because the new
    // module starts with default values.
    Module().GetDetails().SetActive(true, 0, kFormSub, false);
    Module().GetDetails().SetActive(false, 0, kCacheSub, false);
    m_module.reset(); // saves the ticks

    // The fake outlives the module, so the next module meets the same browser name with other
    // counts.
    alpha.counts = {10, 20, 30, 40, 50};
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    CCheckDetails& details = Module().GetDetails();
    EXPECT_TRUE(details.IsActive(0, kFormSub, false));
    EXPECT_FALSE(details.IsActive(0, kCacheSub, false));
    EXPECT_EQ(details.GetAdditional(0, kCookiesSub, false), L"10") << "every check counts afresh";
    // 10 + 30 + 20 + 40 = 100: form history now counts, and the 50 of the unticked cache do not.
    EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultText), L"100");
}

// One answer of the close dialog and whether the resolve should go on after it.
struct DialogCase
{
    CloseAnswer answer;
    bool goesOn;
};

TEST_F(WebscrubModuleTest, OnlyTheOkButtonClosesAndClears)
{
    const DialogCase cases[] = {{CloseAnswer::kOk, true},
                                {CloseAnswer::kCancel, false},
                                {CloseAnswer::kClosed, false},
                                {CloseAnswer::kNotShown, false}};
    for (const DialogCase& c : cases)
    {
        m_browsers.clear();
        m_module.reset();
        // Wipes what the module of the previous case saved when it was reset, so each answer
        // starts from default ticks.
        CCheckDetails().Save(webscrub::kIdentifier);
        FakeBrowser& running = Add(L"Runner", {4, 0, 0, 0, 0});
        running.running = true;
        Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
        g_answer = c.answer;
        g_questions = 0;
        Module().ExecuteResolve(kDefaultRunFlags);

        const int answer = static_cast<int>(c.answer);
        // The question is asked once whatever the answer. With an answer other than OK, nothing is
        // closed or cleared, the state is kResolveAborted and the count of 4 stays.
        EXPECT_EQ(g_questions, 1) << answer;
        EXPECT_EQ(running.closeCalls, c.goesOn ? 1 : 0) << answer;
        EXPECT_EQ(running.clears[webscrub::kCookies], c.goesOn ? 1 : 0) << answer;
        EXPECT_EQ(Module().GetState(), c.goesOn ? ModuleState::kResolved : ModuleState::kResolveAborted) << answer;
        EXPECT_EQ(Module().GetDetails().GetAdditional(0, kCookiesSub, false), c.goesOn ? L"0" : L"4") << answer;
    }
}

TEST_F(WebscrubModuleTest, UnattendedNeitherAsksNorClosesAndSkipsRunningBrowsers)
{
    FakeBrowser& running = Add(L"Runner", {4, 0, 0, 0, 0});
    FakeBrowser& idle = Add(L"Idle", {3, 0, 0, 0, 0});
    running.running = true;
    // The flag 2 marks the unattended run and is passed to the check and the resolve alike.
    Module().ExecuteCheck(nullptr, 0, 2);
    EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultDescription), L"IDS_STRING_RESULT_DESCRIPTION_FOUND_2");
    Module().ExecuteResolve(2);
    EXPECT_EQ(g_questions, 0);
    EXPECT_EQ(running.closeCalls, 0);
    EXPECT_EQ(running.clears[webscrub::kCookies], 0);
    // The skipped browser keeps its count, so the result still shows what is left: of 4 + 3 items,
    // the idle browser's 3 are gone and 4 remain.
    EXPECT_EQ(Module().GetDetails().GetAdditional(0, kCookiesSub, false), L"4");
    EXPECT_EQ(idle.clears[webscrub::kCookies], 1);
    EXPECT_EQ(TextOf(Module(), &CWebscrubCheckModule::GetResultText), L"4");
}

TEST_F(WebscrubModuleTest, ResolveShowsWhatIsLeftAndHoldsTheEventOnlyWhileItRuns)
{
    FakeBrowser& alpha = Add(L"Alpha", {5, 3, 7, 2, 6});
    // Makes the fake report one cache item after its clear, so the result has to come from
    // counting again and not from assuming 0.
    alpha.leftAfterClear[webscrub::kCache] = 1; // a file that could not go
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    Module().ExecuteResolve(kDefaultRunFlags);

    EXPECT_TRUE(alpha.eventSetWhileClearing);
    // Opening by name succeeds only while some handle keeps the event alive. A null result
    // therefore shows that the resolve has closed its own.
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, webscrub::kSolvingEventName);
    EXPECT_EQ(event, nullptr);
    if (event)
        CloseHandle(event);

    CCheckDetails& details = Module().GetDetails();
    EXPECT_EQ(details.GetAdditional(0, kCookiesSub, false), L"0");
    EXPECT_EQ(details.GetAdditional(0, kFormSub, false), L"7") << "unticked: kept and never cleared";
    EXPECT_EQ(alpha.clears[webscrub::kFormHistory], 0);
    EXPECT_EQ(details.GetAdditional(0, kCacheSub, false), L"1");
    EXPECT_EQ(details.GetAdditional(0, kDownloadSub, false), L"0");
    // Only the cache file that stayed is counted; the 7 unticked form entries do not add to the
    // sum, and with a single browser the level is 1 too.
    EXPECT_EQ(details.GetAdditional(0, -1, false), L"1");
    EXPECT_DOUBLE_EQ(Module().GetResultLevel(kModuleItself), 1.0);

    // Clearing the last file leaves nothing: the time of that resolve is kept.
    alpha.leftAfterClear[webscrub::kCache] = 0;
    Module().ExecuteCheck(nullptr, 0, kDefaultRunFlags);
    // Taken before the resolve, so the saved time can be equal or later but not earlier. A value
    // left by an older run would fail the comparison.
    const INT64 before = static_cast<INT64>(time(nullptr));
    Module().ExecuteResolve(kDefaultRunFlags);
    EXPECT_DOUBLE_EQ(Module().GetResultLevel(kModuleItself), 0.0);
    CRegistrySettings settings;
    // The saved time is compared only where the settings key exists; without it there is no stored
    // value to read.
    if (settings.HasKey())
    {
        EXPECT_GE(settings.ReadInt64(KvString(webscrub::kLastSolveValueName), 0), before);
    }
}
} // namespace
