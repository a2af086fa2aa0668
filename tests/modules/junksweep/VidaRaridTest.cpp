/*
 * Checks the full-drive rule first as pure functions on made-up numbers, then through the real
 * task that reports to a test host. The rule tests feed free percentages and junk sizes straight
 * in, so they touch no disk. The last test replaces the system queries, scans a real tree and
 * follows one entry from its first report through solving and deletion. Its steps depend on order:
 * each action takes the XML of an entry received earlier, and entries are read by arrival index.
 */
#include "tests/framework/VidaRaridTestHost.h"
#include "tests/modules/junksweep/JunkTree.h"

#include "modules/junksweep/module/FullDrive.h"
#include "modules/junksweep/module/JunksweepCheckModule.h"
#include "modules/junksweep/module/TrashFileCleanerVidaRarid.h"

#include <gtest/gtest.h>

using namespace JunkTest;
using namespace junksweep;
using namespace junksweep::FullDriveRule;

namespace
{
constexpr uint64_t kMiB = 1048576;

TrashItem ItemOn(const wchar_t* drive, uint64_t size)
{
    TrashItem item;
    item.drive = drive;
    item.path = std::wstring(drive) + L"\\junk.tmp";
    item.size = size;
    return item;
}
} // namespace

TEST(JunkFullDriveTest, TheLowDriveWithMostTickedJunkAboveTheLimit)
{
    // The rows sit on the edges of the rule: junk equal to the limit gives no message while one
    // byte more does, and exactly 20 percent free is not low. In the last row both drives hold 600
    // MiB, and C: wins although D: has less space left.
    const struct
    {
        DriveMap drives;
        std::map<std::wstring, uint64_t> junk;
        const wchar_t* expectedRoot; // null: no message
        // The percentage is rounded up for display, so 19.2 is shown as 20 although the drive
        // still counts as low.
        int shownPercent;
    } cases[] = {
        {{{L"C:\\", 15.0}, {L"D:\\", 18.0}}, {{L"C:\\", 400 * kMiB}, {L"D:\\", 600 * kMiB}}, L"D:\\", 18},
        {{{L"C:\\", 10.0}}, {{L"C:\\", kJunkLimitBytes}}, nullptr, 0},
        {{{L"C:\\", 10.0}}, {{L"C:\\", kJunkLimitBytes + 1}}, L"C:\\", 10},
        {{{L"C:\\", 19.2}}, {{L"C:\\", 600 * kMiB}}, L"C:\\", 20},
        {{{L"C:\\", 20.0}}, {{L"C:\\", 2000 * kMiB}}, nullptr, 0},
        {{{L"C:\\", 5.0}, {L"D:\\", 25.0}}, {{L"C:\\", 100 * kMiB}, {L"D:\\", 900 * kMiB}}, nullptr, 0},
        {{{L"C:\\", 12.0}, {L"D:\\", 11.0}}, {{L"C:\\", 600 * kMiB}, {L"D:\\", 600 * kMiB}}, L"C:\\", 12},
    };
    for (const auto& c : cases)
    {
        // Stands in for the junk count; a drive without a row entry counts as zero.
        const auto full = PickFullDrive(c.drives, [&](const std::wstring& root) {
            const auto at = c.junk.find(root);
            return at == c.junk.end() ? 0 : at->second;
        });
        if (!c.expectedRoot)
        {
            // The streamed root is evaluated only when the expectation fails, which means a drive
            // was picked, so the dereference is valid.
            EXPECT_FALSE(full.has_value()) << full->root;
            continue;
        }
        ASSERT_TRUE(full.has_value()) << c.expectedRoot;
        EXPECT_EQ(full->root, c.expectedRoot);
        EXPECT_EQ(ShownPercent(full->freePercent), c.shownPercent);
    }
    EXPECT_TRUE(AnyDriveLow({{L"C:\\", 50.0}, {L"D:\\", 19.9}}));
    EXPECT_FALSE(AnyDriveLow({{L"C:\\", 20.0}}));
}

// Only files directly in categories of the ticked list count, on the drive asked.
TEST(JunkFullDriveTest, JunkCountsOnlyTickedTopLevelFilesOfTheDrive)
{
    std::vector<TrashCategory> categories(3);
    categories[0].identifier = L"ticked";
    // Items name the drive as C: while the queries below ask for the root with a backslash, so the
    // count has to match both forms.
    categories[0].items = {ItemOn(L"C:", 100), ItemOn(L"D:", 1000)};
    categories[0].subCategories.resize(1);
    categories[0].subCategories[0].identifier = L"nested";
    categories[0].subCategories[0].items = {ItemOn(L"C:", 10000)};
    categories[1].identifier = L"untouched"; // active by default, but in neither list
    categories[1].items = {ItemOn(L"C:", 100000)};
    categories[2].identifier = L"ticked-too";
    categories[2].items = {ItemOn(L"C:", 7)};
    const auto ticked = [](const std::wstring& id) { return id == L"ticked" || id == L"ticked-too"; };
    // 100 + 7 = 107; each size has its own magnitude, so a wrong sum shows which item slipped in,
    // such as the nested 10000.
    EXPECT_EQ(TickedJunkOn(categories, ticked, L"C:\\"), 107u);
    EXPECT_EQ(TickedJunkOn(categories, ticked, L"D:\\"), 1000u);
    EXPECT_EQ(TickedJunkOn(categories, ticked, L"E:\\"), 0u);
}

// The task on a real scan with an injected nearly full drive C: one message
// once the ticked junk passes 500 MiB, none again until the task is started
// again; solve reports without deleting, delete-solved cleans.
TEST(JunkVidaRaridTest, OneFullDriveEntryUntilStartedAgain)
{
    JunkTree tree;
    SettingsKeyGuard settings;
    JunkSystem system;
    system.fixedDrives = [] { return std::vector<std::wstring>{L"C:\\"}; };
    system.freePercent = [](const std::wstring&) { return 19.2; };
    system.mainProgramRunning = [] { return false; };
    // Declared before the host and module, so it is destroyed after them and the replaced system
    // stays in place while the task exists.
    SystemGuard guard(system);
    const std::wstring big = AddSparse(tree, L"Big\\a.bin", kJunkLimitBytes + 1);
    // If this file counted, the message would show 1100.0 MB instead of 500.0 MB.
    AddSparse(tree, L"Neither\\n.bin", 600 * kMiB); // active by default, in neither list
    settings.Write(CJunksweepCheckModule::kActiveValue, L"##big##");

    VidaRaridTestHost host;
    auto module = std::make_unique<CJunksweepCheckModule>();
    module->SetSettingsRegKey(settings.RegKey());
    module->GetData().SetDataFilePath(FixtureDataFile(L"vidararid"));
    ASSERT_EQ(module->GetVidaRaridCount(), 1);
    auto* task = dynamic_cast<CTrashFileCleanerVidaRarid*>(module->GetVidaRarid(0));
    ASSERT_NE(task, nullptr);
    task->SetPollInterval(30);
    ASSERT_TRUE(task->Start(&host));
    ASSERT_TRUE(host.WaitForEntries(1));
    const VidaRaridEntry open = host.Entry(0).entry;
    EXPECT_EQ(open.id, L"Full_C:\\");
    EXPECT_EQ(open.tag, L"C:\\#####500.0 MB") << "the category in neither list does not count";
    EXPECT_EQ(open.description, L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION 20 C:\\ 500.0 MB");
    EXPECT_EQ(open.state, 0);
    EXPECT_EQ(open.vidaRaridId, L"TrashFileCleanerVidaRarid");
    // About ten polls at 30 ms, time enough for a repeated message to show up.
    Sleep(300);
    EXPECT_EQ(host.EntryCount(), 1u);
    task->Stop();
    ASSERT_TRUE(task->Start(&host));
    ASSERT_TRUE(host.WaitForEntries(2));

    // Solve: a report-only resolve of the drive, answered as solved.
    const CString openXml = open.ToXML();
    task->OnEntryAction1(openXml.GetString(), openXml.GetLength());
    ASSERT_TRUE(host.WaitForEntries(3));
    // Index 2, because the two starts have already delivered one open entry each.
    const VidaRaridEntry solved = host.Entry(2).entry;
    EXPECT_EQ(solved.state, 1);
    EXPECT_TRUE(solved.resetable);
    EXPECT_FALSE(solved.reportFilePath.empty());
    EXPECT_TRUE(FileExists(big));
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers no second listing";
    // Pressed all the same, the answer lists nothing and says nothing.
    const CString solvedXml = solved.ToXML();
    task->OnEntryAction1(solvedXml.GetString(), solvedXml.GetLength());
    // Queued entries are added to the delivered ones, so an answer still waiting for delivery
    // would also break the count.
    EXPECT_EQ(task->GetQueuedEntryCount() + host.EntryCount(), 3u);

    // Delete-solved acts only on a solved entry.
    task->OnEntryAction3(openXml.GetString(), openXml.GetLength());
    // The open entry has state 0, so the file must survive this call; the solved entry with state
    // 1 then removes it.
    EXPECT_TRUE(FileExists(big));
    task->OnEntryAction3(solvedXml.GetString(), solvedXml.GetLength());
    EXPECT_FALSE(FileExists(big));

    task->OnEntryAction2(openXml.GetString(), openXml.GetLength());
    ASSERT_TRUE(host.WaitForEntries(4));
    EXPECT_EQ(host.Entry(3).entry.state, 2);
    // Two open entries, one solved and this one: neither delete-solved call added an entry.
    EXPECT_EQ(host.EntryCount(), 4u);
    task->Stop();
}
