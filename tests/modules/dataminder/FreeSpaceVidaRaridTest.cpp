// The free-space watch: its rules as tables, and the task on injected drive
// figures, clock and stored time, hosted by the tests' vidararid host.
#include "modules/dataminder/vidararid/DataManagerVidaRarid.h"

#include "tests/framework/VidaRaridTestHost.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace dataminder;

namespace
{
// Exactly 5 * 1024^3 bytes, so one byte less is the largest amount that still counts as under the
// limit.
constexpr uint64_t kFiveGiB = 5'368'709'120;
constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kDay = 86400;
} // namespace

// Both figures must lie under their limits, and equality is already enough to clear a drive: 4.9 %
// with 5 GiB less one byte is full, while 5.0 % with the same bytes is not. Zero free bytes do not
// decide it alone either, as the 100.0 % case shows.
TEST(FreeSpaceRule, FullIsStrictlyBelowBothEdges)
{
    const struct
    {
        DriveSpace drive;
        bool full;
    } cases[] = {
        {{4.9, kFiveGiB - 1}, true}, {{5.0, kFiveGiB - 1}, false}, {{4.9, kFiveGiB}, false}, {{0.0, 0}, true},
        {{100.0, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeSpaceRule::IsFull(c.drive), c.full) << c.drive.freePercent << " " << c.drive.freeBytes;
}

// The answer is an index into the list, chosen by percent, and an equal later drive does not
// replace an earlier one.
TEST(FreeSpaceRule, TheLowestDriveWinsAndTheFirstOfEquals)
{
    using Drives = std::vector<DriveSpace>;
    EXPECT_EQ(FreeSpaceRule::LowestDrive(Drives{{3.0, 1}, {2.0, 1}}), 1u);
    EXPECT_EQ(FreeSpaceRule::LowestDrive(Drives{{3.0, 1}, {3.0, 1}}), 0u);
    // Drives at 100 percent free are no candidates, so a list of nothing else answers like an
    // empty one.
    EXPECT_EQ(FreeSpaceRule::LowestDrive(Drives{{100.0, 0}, {100.0, 0}}), std::nullopt);
    EXPECT_EQ(FreeSpaceRule::LowestDrive(Drives{}), std::nullopt);
}

// The age counts in whole days and must exceed seven. At 8 * 86400 - 1 = 691199 seconds only seven
// whole days have passed and nothing is due; one second more makes eight. A stored time of 0 is
// due at once.
TEST(FreeSpaceRule, AMessageIsDueFirstAndThenAfterSevenWholeDays)
{
    const struct
    {
        int64_t last;
        bool due;
    } cases[] = {
        {0, true}, {kNow - 5 * kDay, false}, {kNow - 8 * kDay + 1, false}, {kNow - 8 * kDay, true}, {kNow, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FreeSpaceRule::IsDue(kNow, c.last), c.due) << c.last;
}

namespace
{
// The seams capture this fixture, so a task must be gone before the fixture is. The tests keep
// their tasks as locals, which guarantees that order.
class FreeSpaceTask : public testing::Test
{
  protected:
    // A task over the given drives; the stored time starts at last.
    FreeSpaceVidaRaridSeams Seams(std::vector<std::pair<std::wstring, DriveSpace>> drives, int64_t last = 0)
    {
        m_last = last;
        FreeSpaceVidaRaridSeams seams;
        // The drives are captured by value, because the seams are called long after this
        // function's parameter has ended.
        seams.fixedDrives = [drives] {
            std::vector<std::wstring> roots;
            for (const auto& drive : drives)
                roots.push_back(drive.first);
            return roots;
        };
        // Counts queries of a drive's space, so the figure matches passes only in a test with a
        // single drive.
        seams.space = [this, drives](const std::wstring& root) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                ++m_passes;
            }
            for (const auto& drive : drives)
                if (drive.first == root)
                    return drive.second;
            return DriveSpace{};
        };
        // The clock stands still, which lets a test compare the stored time with kNow exactly.
        seams.now = [] { return kNow; };
        seams.mainProgramRunning = [this] { return m_mainOpen.load(); };
        seams.readLast = [this] {
            std::lock_guard<std::mutex> lock(m_lock);
            return m_last;
        };
        seams.writeLast = [this](int64_t now) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_last = now;
        };
        // Nothing is launched: the call is kept as program, one space and arguments, for the test
        // to take apart.
        seams.startProgram = [this](const std::wstring& program, const std::wstring& arguments) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_started.push_back(program + L" " + arguments);
        };
        seams.programFolder = m_programFolder.Path();
        // Other texts come back as their own key, so an assertion shows which key was asked for.
        // The description needs a real format, as its number and root are filled in.
        seams.text = [](const wchar_t* key) {
            return std::wstring(key) == L"IDS_VIDARARID_EVENT_OPEN_DESCRIPTION" ? std::wstring(L"%d %% free on %s")
                                                                                : std::wstring(key);
        };
        seams.passMs = 1;
        return seams;
    }

    int64_t Last()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_last;
    }
    int Passes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_passes;
    }

    // The seams run on the task's thread while the test reads here, so the stored time and the
    // pass count are reached under this lock once a task runs.
    std::mutex m_lock;
    int64_t m_last = 0;
    int m_passes = 0;
    std::vector<std::wstring> m_started;
    std::atomic<bool> m_mainOpen{false};
    const TestSupport::SandboxFolder m_programFolder;
    VidaRaridTestHost m_host;
};
} // namespace

TEST_F(FreeSpaceTask, ANearlyFullDriveGivesOneFullMessageAndSolveStartsTheScan)
{
    // C: has half its space free and is passed over; D: is just under both limits.
    CDataManagerVidaRarid task(Seams({{L"C:\\", {50.0, 1ull << 40}}, {L"D:\\", {4.9, kFiveGiB - 1}}}));
    ASSERT_TRUE(task.Start(&m_host));
    ASSERT_TRUE(m_host.WaitForEntries(1));
    const VidaRaridEntry full = m_host.Entry(0).entry;
    EXPECT_EQ(full.id, L"Full");
    EXPECT_EQ(full.vidaRaridId, L"DataManagerVidaRarid");
    EXPECT_EQ(full.type, 1);
    EXPECT_EQ(full.state, 0);
    // The percent is rounded, not cut off: 4.9 reads as 5.
    EXPECT_EQ(full.description, L"5 % free on D:\\");
    EXPECT_EQ(full.vidaRaridName, L"IDS_VIDARARID_SETTINGS_NAME");
    EXPECT_EQ(full.name, L"IDS_VIDARARID_EVENT_OPEN_NAME");
    EXPECT_EQ(full.buttons.solve, L"IDS_VIDARARID_BTN_SOLVE");
    EXPECT_TRUE(full.buttons.hideShowDetails);
    EXPECT_TRUE(full.buttons.hideShowReport);
    // No wait comes before this check, so it relies on the time being stored before the host has
    // the entry.
    EXPECT_EQ(Last(), kNow);
    // One message per task: the run body has ended.
    EXPECT_TRUE(TestSupport::WaitFor([&] { return !task.IsRunThreadActive(); }));

    // The entry goes back as XML text with its length, so pressing the button also proves that the
    // written form can be read again.
    const CString xml = full.ToXML();
    EXPECT_TRUE(task.OnEntryAction1(xml.GetString(), xml.GetLength()));
    ASSERT_TRUE(m_host.WaitForEntries(2));
    const VidaRaridEntry solved = m_host.Entry(1).entry;
    EXPECT_EQ(solved.state, 3);
    EXPECT_TRUE(solved.buttons.solve.empty()) << "the answer offers no second main program";
    ASSERT_EQ(m_started.size(), 1u);
    // rfind with start 0 can only match at the beginning, which makes this a prefix test.
    EXPECT_EQ(m_started[0].rfind(m_programFolder.Path(), 0), 0u) << testing::PrintToString(m_started[0]);
    // The cut is at the first space, so the sandbox path itself must contain none.
    EXPECT_EQ(m_started[0].substr(m_started[0].find(L' ')), L" /scan:Dataminder");
    // Pressed all the same, the answer starts nothing more.
    const CString again = solved.ToXML();
    EXPECT_FALSE(task.OnEntryAction1(again.GetString(), again.GetLength()));
    EXPECT_EQ(m_started.size(), 1u);
    task.Stop();
    EXPECT_EQ(m_host.EntryCount(), 2u);
}

TEST_F(FreeSpaceTask, TheEmptiestDriveIsNamedAndItsRootShownWithSingleBackslashes)
{
    // D: and E: tie at 2.0 %, and the earlier one wins. D: arrives with two backslashes and must
    // be shown with one.
    CDataManagerVidaRarid task(Seams({{L"C:\\\\", {3.0, 1}}, {L"D:\\\\", {2.0, 1}}, {L"E:\\", {2.0, 1}}}));
    ASSERT_TRUE(task.Start(&m_host));
    ASSERT_TRUE(m_host.WaitForEntries(1));
    EXPECT_EQ(m_host.Entry(0).entry.description, L"2 % free on D:\\");
    task.Stop();
}

// Each case breaks a single condition and leaves the others met, so a message that slips out
// points to the rule that failed.
TEST_F(FreeSpaceTask, NothingIsSentAtTheEdgesWhileTheMainProgramIsOpenOrWithinSevenDays)
{
    const struct
    {
        const char* what;
        DriveSpace drive;
        bool mainOpen;
        int64_t last;
    } cases[] = {
        {"5.0 %", {5.0, 1}, false, 0},
        {"5 GiB", {1.0, kFiveGiB}, false, 0},
        {"main program open", {1.0, 1}, true, 0},
        {"5 days since the last", {1.0, 1}, false, kNow - 5 * kDay},
    };
    for (const auto& c : cases)
    {
        m_mainOpen = c.mainOpen;
        {
            // The inner scope destroys the task before the next case's Seams call replaces the
            // stored time.
            CDataManagerVidaRarid task(Seams({{L"C:\\", c.drive}}, c.last));
            ASSERT_TRUE(task.Start(&m_host));
            // Several passes, each held back: the task keeps watching.
            const int before = Passes();
            // The pass count runs on from case to case, hence the comparison with the value read
            // just before.
            ASSERT_TRUE(TestSupport::WaitFor([&] { return Passes() >= before + 3; })) << c.what;
            EXPECT_TRUE(task.IsRunThreadActive()) << c.what;
            task.Stop();
        }
        // The host is shared by the cases, so zero here also covers the earlier ones.
        EXPECT_EQ(m_host.EntryCount(), 0u) << c.what;
        EXPECT_EQ(Last(), c.last) << c.what; // the stored time untouched
    }

    // Eight days after the last message the next one goes out and is stored.
    m_mainOpen = false;
    CDataManagerVidaRarid task(Seams({{L"C:\\", {1.0, 1}}}, kNow - 8 * kDay));
    ASSERT_TRUE(task.Start(&m_host));
    ASSERT_TRUE(m_host.WaitForEntries(1));
    EXPECT_EQ(Last(), kNow);
    task.Stop();
}

TEST_F(FreeSpaceTask, AStopEndsTheFifteenMinuteWaitAtOnce)
{
    FreeSpaceVidaRaridSeams seams = Seams({{L"C:\\", {50.0, 1ull << 40}}});
    // That is 900000 ms, and the half-empty drive sends nothing, so the task stays in its wait
    // until Stop.
    seams.passMs = 15 * 60 * 1000;
    CDataManagerVidaRarid task(seams);
    ASSERT_TRUE(task.Start(&m_host));
    ASSERT_TRUE(TestSupport::WaitFor([&] { return task.IsRunThreadActive(); }));
    // Gives the run body time to finish its first pass and enter the long wait, which is what Stop
    // has to interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    task.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard);
    EXPECT_FALSE(task.IsRunThreadActive());
}
