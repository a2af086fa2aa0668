// The report window under the display, fed through the report logger stand-in
// as the modules feed it: single reports shown one after another, summaries
// in the report dialog, and the window closed while reports still flow.
#include "main/controls/report/ReportCtrl.h"

#include "foundation/identity/LoggerBinding.h"
#include "tests/main/window/DialogTestFixture.h"
#include "tests/support/PumpWait.h"
#include "tests/support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <thread>

namespace
{
// The most a step of the window may take: a wait on events, many times what a busy machine takes.
constexpr DWORD kShowSlack = static_cast<DWORD>(TestSupport::kHangGuard.count());

// Runs this thread's messages until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!done())
    {
        if (GetTickCount() - start > milliseconds)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    return true;
}

int EndReport(const wchar_t* title, const wchar_t* statistics)
{
    const int id = LoggerOpenReport(title, title);
    LoggerAddReportStatistics(id, L"done", statistics);
    LoggerEndReport(id, 0, 0);
    return id;
}

class ReportCtrlTest : public DialogTestFixture
{
  protected:
    std::unique_ptr<CReportCtrl> MakeReport()
    {
        auto report = std::make_unique<CReportCtrl>();
        EXPECT_TRUE(report->Create(CWnd::FromHandle(m_main->Handle())));
        report->SetWindowPos(nullptr, 10, 500, 700, 120, SWP_NOZORDER);
        return report;
    }

    std::wstring Counter(CReportCtrl& report) { return report.GetCounterLabel().GetText().GetString(); }

    bool Enabled(CReportCtrl& report, UINT id) { return IsWindowEnabled(GetDlgItem(report.GetSafeHwnd(), id)) != 0; }
};
} // namespace

TEST_F(ReportCtrlTest, ThreeReportsAreShownOneAfterAnotherAndCanBeSteppedThrough)
{
    auto report = MakeReport();
    EXPECT_FALSE(report->ShouldPaint()) << "nothing to show yet";
    EXPECT_EQ(report->GetCollapsedOffset(), 110);
    EndReport(L"Empty", L"0#0#0#0#0#0#0#0");
    EndReport(L"First", L"0#0#0#0#0#3#0#0");
    EndReport(L"Second", L"5000##7");
    EndReport(L"Third", L"0#0#1048576#0#0#0#2#0");
    EXPECT_EQ(report->GetEntryCount(), 3u) << "an all-zero report is dropped";
    for (const wchar_t* counter : {L"1/1", L"2/2", L"3/3"})
    {
        EXPECT_TRUE(PumpUntil([&] { return Counter(*report) == counter; }, kShowSlack)) << counter;
        // The window opens by posted slide steps, which a loaded machine may deliver after the counter.
        EXPECT_TRUE(PumpUntil([&] { return report->GetCollapsedOffset() == 0; }, kShowSlack)) << counter;
        EXPECT_TRUE(report->ShouldPaint());
    }
    EXPECT_EQ(std::wstring(report->GetTitleLabel().GetText().GetString()), L"Third");
    EXPECT_FALSE(Enabled(*report, CReportCtrl::kNextId));
    for (int i = 0; i < 2; ++i)
        SendMessageW(report->GetSafeHwnd(), WM_COMMAND, LOWORD(CReportCtrl::kPreviousId), 0);
    ASSERT_TRUE(PumpUntil([&] { return Counter(*report) == L"1/3"; }, kShowSlack));
    EXPECT_FALSE(Enabled(*report, CReportCtrl::kPreviousId));
    EXPECT_TRUE(Enabled(*report, CReportCtrl::kNextId));
    EXPECT_EQ(std::wstring(report->GetTitleLabel().GetText().GetString()), L"First");

    // Closed, the window slides down to its show-button strip; the show button brings the entry back.
    SendMessageW(report->GetSafeHwnd(), WM_COMMAND, LOWORD(CReportCtrl::kCloseId), 0);
    ASSERT_TRUE(PumpUntil([&] { return report->IsCollapsed(); }, kShowSlack));
    EXPECT_TRUE(report->ShouldPaint()) << "collapsed with entries it shows the strip";
    SendMessageW(report->GetSafeHwnd(), WM_COMMAND, LOWORD(CReportCtrl::kShowId), 0);
    ASSERT_TRUE(PumpUntil([&] { return !report->IsCollapsed() && report->GetLoopState() == 2; }, kShowSlack));
    EXPECT_EQ(Counter(*report), L"1/3");
}

// Closed while a second report waits, the window hides and the second one comes
// up at once. The hiding slide's last step may still wait in the queue when the
// second entry is shown: it must not leave the second entry collapsed.
TEST_F(ReportCtrlTest, TheNextEntryShownRightAfterAHidingSlideStaysOpen)
{
    auto report = MakeReport();
    const auto closeShown = [&] {
        return IsWindowVisible(GetDlgItem(report->GetSafeHwnd(), CReportCtrl::kCloseId)) != FALSE;
    };
    // Pinned, as after a press of the show button: the first entry stays until the close, however long a
    // loaded machine takes to get there. Unpinned, its show time may end first, the second entry then comes up
    // by itself, and the close below would hide the second one.
    SendMessageW(report->GetSafeHwnd(), WM_COMMAND, LOWORD(CReportCtrl::kShowId), 0);
    EndReport(L"First", L"0#0#0#0#0#3#0#0");
    // Shown once its slide has begun: the loop has the entry on show and a close reaches it.
    ASSERT_TRUE(PumpUntil([&] { return Counter(*report) == L"1/1" && closeShown(); }, kShowSlack));
    EndReport(L"Second", L"5000##7");
    SendMessageW(report->GetSafeHwnd(), WM_COMMAND, LOWORD(CReportCtrl::kCloseId), 0);
    // The hiding slide has begun once the show button stands in the close button's place. Asked after each
    // message: on a loaded machine the queue may hold the whole slide and the second entry's show behind it.
    ASSERT_TRUE(TestSupport::PumpEachUntil(
        [&] { return IsWindowVisible(GetDlgItem(report->GetSafeHwnd(), CReportCtrl::kShowId)) != FALSE; }));
    // Unpumped meanwhile: the slide posts all its steps, and the loop, which waits for the slide's end, shows
    // the second entry behind them.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return report->GetLoopState() == CReportCtrl::kShown; }));
    // The second entry's slide comes after its entry and every step of the hiding slide: asked after each
    // message, the window is seen as it stands once they all were handled, before the entry's show time ends.
    ASSERT_TRUE(TestSupport::PumpEachUntil([&] { return closeShown(); }));
    EXPECT_EQ(Counter(*report), L"2/2");
    EXPECT_FALSE(report->IsCollapsed());
    EXPECT_EQ(report->GetCollapsedOffset(), 0);
}

TEST_F(ReportCtrlTest, ASummaryOpensTheDialogAndItsButtonsKeepOrTurnOffTheSetting)
{
    struct Case
    {
        UINT button;
        std::vector<std::wstring> writes;
        const char* event;
    } cases[] = {{CReportDlg::kContinueId, {L"REPORTDLG=0"}, "OK"}, {CReportDlg::kCloseId, {}, "CLOSE"}};
    for (const Case& c : cases)
    {
        m_settingWrites.clear();
        m_settings.clear();
        // The children end before the window is there, as the module reports of a
        // resolve would have been shown already.
        EndReport(L"Regscrub", L"12345#0#0#0#0#0#0#0");
        EndReport(L"Webscrub", L"0#0#0#7#0#0#0#0");
        auto report = MakeReport();
        size_t rows = 0;
        DialogScript script;
        script.Then([&](HWND dialog) {
            rows = report->GetDialog().GetLines().size();
            ClickControl(dialog, CReportDlg::kCheckBoxId);
            ClickControl(dialog, c.button);
        });
        const int summary = LoggerOpenReport(L"All", L"Norviclean");
        LoggerAddChildReport(summary, L"Regscrub");
        LoggerAddChildReport(summary, L"Webscrub");
        LoggerEndReport(summary, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return script.Pending() == 0 && !report->IsDialogRunning(); }, kShowSlack));
        EXPECT_EQ(rows, 2u);
        EXPECT_EQ(report->GetEntryCount(), 0u) << "a summary is not listed";
        EXPECT_EQ(m_settingWrites, c.writes);
        ASSERT_FALSE(Labels("REPORTDLG").empty());
        EXPECT_EQ(Labels("REPORTDLG").back(), c.event);
        EXPECT_EQ(m_main->Notes(), "10") << "the main window is shaded while the dialog runs";
        report.reset();
        m_main = std::make_unique<OwnerWindow>(100, 50, 1000, 700);
    }
}

TEST_F(ReportCtrlTest, ASummaryWithOnlyUpdatesOrWithTheSettingOffOpensNoDialog)
{
    for (const bool updatesOnly : {true, false})
    {
        m_settings[L"REPORTDLG"] = updatesOnly;
        EndReport(L"Updater", updatesOnly ? L"0#0#0#0#0#4#0#0" : L"0#0#0#2#0#0#0#0");
        auto report = MakeReport();
        DialogScript script;
        script.Then([](HWND dialog) { PostMessageW(dialog, WM_CLOSE, 0, 0); });
        const int summary = LoggerOpenReport(L"All", L"Norviclean");
        LoggerAddChildReport(summary, L"Updater");
        LoggerEndReport(summary, 0, 0);
        PumpUntil([] { return false; }, 700);
        EXPECT_EQ(script.Pending(), 1u) << "no dialog appeared";
        EXPECT_EQ(report->GetEntryCount(), 0u);
    }
}

TEST_F(ReportCtrlTest, TheWindowClosesWhileReportsFlowWithoutACallIntoIt)
{
    // The window lives in room of the test's own, overwritten once it is
    // destroyed: a report handed to it afterwards, or a message that reaches
    // it, would run into that garbage and end the test program.
    alignas(CReportCtrl) static unsigned char room[sizeof(CReportCtrl)];
    for (int loop = 0; loop < 50; ++loop)
    {
        auto* report = new (room) CReportCtrl();
        ASSERT_TRUE(report->Create(CWnd::FromHandle(m_main->Handle())));
        std::atomic<int> ended{0};
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int i = 0; !stop; ++i)
            {
                EndReport(L"Flow", i % 3 == 0 ? L"1#0#0#0#0#0#0#0" : L"0#0#0#0#0#0#0#0");
                ++ended;
                Sleep(5);
            }
        });
        EXPECT_TRUE(PumpUntil([&] { return ended.load() > 0; }, kShowSlack));
        PumpUntil([] { return false; }, static_cast<DWORD>(10 + loop % 5 * 20));
        report->~CReportCtrl();
        std::memset(room, 0xCC, sizeof room);
        const int closedAt = ended.load();
        // Reports go on ending after the close, and nothing of the window is called.
        EXPECT_TRUE(PumpUntil([&] { return ended.load() >= closedAt + 3; }, kShowSlack));
        stop = true;
        writer.join();
    }
}
