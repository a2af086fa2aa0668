// The uninstaller's pure rules as tables: the queue of ticked programs, the
// dialog's stages and welcome text, the freed space, and which browsers the
// batch may close.
#include "modules/appremover/engine/UninstallerRules.h"
#include "modules/appremover/engine/LeftoverFolders.h"
#include "modules/appremover/engine/UninstallQueue.h"

#include <gtest/gtest.h>

using namespace appremover;
using software::UninstallEntry;

namespace
{
UninstallEntry Entry(const std::wstring& key, const std::wstring& name, bool quiet)
{
    UninstallEntry entry;
    entry.ProductKey = key;
    entry.DisplayName = name;
    entry.CanUninstallQuietly = quiet;
    return entry;
}
} // namespace

TEST(UninstallQueue, KeepsCopiesOncePerKeyAndCountsByMode)
{
    UninstallQueue queue;
    UninstallEntry first = Entry(L"k1", L"Alpha", false);
    EXPECT_TRUE(queue.Enqueue(first));
    // A rebuilt list changes the database's entry; the queued copy runs what was ticked.
    first.DisplayName = L"changed";
    EXPECT_FALSE(queue.Enqueue(Entry(L"k1", L"Alpha again", true)));
    EXPECT_FALSE(queue.Enqueue(Entry(L"", L"no key", true)));
    EXPECT_TRUE(queue.Enqueue(Entry(L"k2", L"Beta", true)));
    EXPECT_TRUE(queue.Enqueue(Entry(L"k3", L"Gamma", true)));

    EXPECT_EQ(queue.Count(), 3);
    EXPECT_EQ(queue.FirstName(), L"Alpha");
    EXPECT_EQ(queue.NextQuietName(), L"Beta");
    EXPECT_EQ(queue.CountManual(false), 1);
    EXPECT_EQ(queue.CountQuiet(false), 2);
    EXPECT_EQ(queue.CountManual(true), 3);
    EXPECT_EQ(queue.CountQuiet(true), 0);

    EXPECT_EQ(queue.TakeFirstQuiet()->ProductKey, L"k2");
    queue.Dequeue(L"k3");
    queue.Dequeue(L"missing");
    EXPECT_FALSE(queue.TakeFirstQuiet().has_value());
    EXPECT_EQ(queue.TakeFirst()->DisplayName, L"Alpha");
    EXPECT_FALSE(queue.TakeFirst().has_value());
    EXPECT_EQ(queue.FirstName(), L"");
}

TEST(UninstallStages, PassThroughStagesWithoutWork)
{
    struct Case
    {
        int stage;
        StageCounts counts;
        int next;
        StageAction action;
    };
    const Case cases[] = {
        {Stage::kWelcome, {2, 1, false}, Stage::kStartBatch, StageAction::Welcome},
        // No quiet program: no welcome, straight to the first interactive one.
        {Stage::kWelcome, {0, 2, false}, Stage::kManual, StageAction::OfferManual},
        {Stage::kWelcome, {0, 0, false}, Stage::kFinished, StageAction::Finish},
        {Stage::kStartBatch, {3, 0, false}, Stage::kAfterBatch, StageAction::StartBatch},
        {Stage::kAfterBatch, {0, 1, true}, Stage::kManual, StageAction::OfferManual},
        {Stage::kManual, {0, 0, true}, Stage::kFinished, StageAction::ShowLeftovers},
        {Stage::kManual, {0, 0, false}, Stage::kFinished, StageAction::Finish},
        {Stage::kLeftovers, {0, 0, true}, Stage::kFinished, StageAction::ShowLeftovers},
        {Stage::kFinished, {0, 0, true}, Stage::kFinished, StageAction::Finish},
    };
    for (const Case& test : cases)
    {
        const StageStep step = AdvanceStage(test.stage, test.counts);
        EXPECT_EQ(step.stage, test.next) << "from " << test.stage;
        EXPECT_EQ(step.action, test.action) << "from " << test.stage;
    }
}

TEST(UninstallStages, WelcomeTextPartsFollowTheCounts)
{
    const auto text = [](const wchar_t* key) {
        const std::wstring name = key;
        return name.substr(name.rfind(L"WELCOME_") + 8) +
               (name.size() > 4 && name.substr(name.size() - 4) == L"_ONE" ? L"" : L"[%d]");
    };
    struct Case
    {
        WelcomeFacts facts;
        std::wstring expected;
    };
    const Case cases[] = {
        {{1, 0, 1, L"Alpha", L"Alpha"}, L"1_ONE\n2_NONE[%d]\n\n4[%d]"},
        {{3, 1, 2, L"Alpha", L"Beta"}, L"1_MORE[3]\n2_ONE\n3_MORE[2]\n\n4[%d]"},
        {{4, 3, 1, L"Alpha", L"Beta"}, L"1_MORE[4]\n2_MORE[3]\n3_ONE\n\n4[%d]"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(BuildWelcomeText(test.facts, text), test.expected);
    EXPECT_EQ(FormatOne(L"Uninstalling %s now", L"Alpha"), L"Uninstalling Alpha now");
    EXPECT_EQ(FormatOne(L"100% done: %d", L"7"), L"100% done: 7");
    EXPECT_EQ(FormatOne(L"no placeholder", L"x"), L"no placeholder");
}

TEST(FreedSpace, OnlyGrows)
{
    struct Case
    {
        uint64_t baseline, freed, now, expected;
    };
    const Case cases[] = {
        {1000, 0, 1500, 500},
        {1000, 500, 1800, 800},
        // A download elsewhere ate more than the uninstallers freed: the last value stays.
        {1000, 800, 900, 800},
        {1000, 800, 1000, 800},
        {1000, 800, 1500, 800},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FreedAfter(test.baseline, test.freed, test.now), test.expected);
}

TEST(BatchProcessTracker, ClosesOnlyBrowsersDescendingFromTheBatch)
{
    constexpr DWORD kSelf = 100;
    constexpr uint64_t kBatchStart = 5000;
    BatchProcessTracker tracker(kSelf, kBatchStart);
    // The user's browser from before, one the user opens during the batch, and a help page of ours.
    const ProcessFact userOld{10, 4, 1000, L"chrome.exe"};
    const ProcessFact userNew{11, 4, 6000, L"firefox.exe"};
    const ProcessFact ownHelp{12, kSelf, 6000, L"chrome.exe"};
    // An uninstaller, its relaunched copy (listed first), and the browser the copy opens.
    const ProcessFact uninstaller{20, kSelf, 5100, L"uninst.exe"};
    const ProcessFact copy{21, 20, 5200, L"probe-copy.exe"};
    const ProcessFact opened{22, 21, 5300, L"Chrome.EXE"};
    EXPECT_TRUE(tracker.Observe({userOld, userNew, ownHelp, uninstaller}).empty());
    // The uninstaller has ended; its copy and the browser still reach it.
    const std::vector<DWORD> closing = tracker.Observe({opened, copy, userOld, userNew, ownHelp});
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing.front(), 22u);
    // The id 22 now held by a younger, unrelated browser: it is not the one the batch started.
    EXPECT_TRUE(tracker.Observe({{22, 4, 9000, L"chrome.exe"}}).empty());
    // A process whose supposed parent is younger than itself holds a reused id.
    EXPECT_TRUE(tracker.Observe({{30, 21, 5150, L"opera.exe"}}).empty());
    // A launcher the starter reported, gone before any snapshot: its child's browser still closes.
    tracker.Seed(40, 7000);
    EXPECT_EQ(tracker.Observe({{41, 40, 7100, L"helper.exe"}, {42, 41, 7200, L"opera.exe"}}), std::vector<DWORD>{42});
}

TEST(LeftoverFolderOf, FirstFolderLeftOfARemovedProgram)
{
    struct Case
    {
        std::wstring key, common, install, user, expected;
    };
    const Case cases[] = {
        {L"", L"C:\\ProgramData\\A", L"C:\\Apps\\A", L"C:\\Roaming\\A", L"C:\\ProgramData\\A"},
        {L"", L"", L"C:\\Apps\\A", L"C:\\Roaming\\A", L"C:\\Apps\\A"},
        {L"", L"", L"", L"C:\\Roaming\\A", L"C:\\Roaming\\A"},
        // All three gone: nothing to list.
        {L"", L"", L"", L"", L""},
        // Still installed: its folders are the program's, not leftovers.
        {L"k1", L"C:\\ProgramData\\A", L"C:\\Apps\\A", L"", L""},
    };
    for (const Case& test : cases)
    {
        UninstallEntry entry;
        entry.ProductKey = test.key;
        entry.CommonDataFolder = test.common;
        entry.InstallFolder = test.install;
        entry.UserDataFolder = test.user;
        EXPECT_EQ(LeftoverFolderOf(entry), test.expected);
    }
}
