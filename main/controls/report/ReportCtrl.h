#pragma once
// The report window docked along the bottom edge of the main window. It is
// the report logger's host: each finished report becomes an entry with a
// headline chosen from its statistics, and the window slides up to show the
// entries one after another, then down to its show-button strip. Summary
// reports (with child reports) go to the report dialog instead.
//
// Threads: the logger's thread only copies a report and posts; the report
// loop decides what is shown and when, and the slide worker only computes
// offsets; both post to the window, whose own thread changes the children,
// opens the dialog and tells the owner (WM_SIZE) to place it again. The
// destructor unregisters from the logger, then stops both workers.
//
//   CReportCtrl report;                  // registers with the logger
//   report.SetDrawOnParent(true, &dialog);
//   report.Create(&dialog);
//   y = height - 120 + report.GetCollapsedOffset();
//   if (report.ShouldPaint()) report.DrawTo(memoryDC, 1.0f);
#include "main/controls/report/ReportEntry.h"
#include "main/window/Messages.h"
#include "main/window/report/ReportDlg.h"

#include "outside/ruvizuva/include/RuVizuva.h"
#include "platform/CriticalSection.h"
#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class CReportCtrl : public CZoCtrl, public IRuVizuvaHost, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CReportCtrl";
    static constexpr UINT kControlId = 1002;
    static constexpr UINT kOpenReportId = 0x19241;
    static constexpr UINT kCloseId = 0x19242;
    static constexpr UINT kShowId = 0x19243;
    static constexpr UINT kPreviousId = 0x19244;
    static constexpr UINT kNextId = 0x19245;
    static constexpr UINT kSlideMessage = MainMessage::kReportSlide;
    static constexpr UINT kShowDialogMessage = MainMessage::kReportShowDialog;
    // Posted to the window only: an entry was listed, one is to be shown, a slide step.
    static constexpr UINT kEntryListedMessage = MainMessage::kReportEntryListed;
    static constexpr UINT kEntryShownMessage = MainMessage::kReportEntryShown;
    static constexpr UINT kSlideStepMessage = MainMessage::kReportSlideStep;
    static constexpr int kDefaultHeight = 120;
    static constexpr int kDefaultShowButtonHeight = 10;

    enum LoopState
    {
        kIdle = 0,
        kShow = 1,
        kShown = 2,
        kHide = 3
    };

    CReportCtrl();
    ~CReportCtrl() override;
    CReportCtrl(const CReportCtrl&) = delete;
    CReportCtrl& operator=(const CReportCtrl&) = delete;

    bool Create(CWnd* parent);
    // 0 while open; "REPORTCTRL_HEIGHT" minus "REPORTCTRL_SHOWBUTTON_HEIGHT" while collapsed.
    int GetCollapsedOffset();
    // Open, or collapsed with a report to show again.
    bool ShouldPaint();

    void OnLoggerEntry(const RuVizuvaEntry* entry) override;

    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    // For the owner's tests and screenshots.
    [[nodiscard]] int GetLoopState() const { return m_loopState; }
    [[nodiscard]] bool IsCollapsed() const { return m_collapsed; }
    [[nodiscard]] bool IsDialogRunning() const { return m_dialogRunning; }
    [[nodiscard]] CZoCtrl_Label& GetCounterLabel() { return m_counter; }
    [[nodiscard]] CZoCtrl_Label& GetHeadlineLabel() { return m_headline; }
    [[nodiscard]] CZoCtrl_Label& GetTitleLabel() { return m_title; }
    [[nodiscard]] CReportDlg& GetDialog() { return *m_dialog; }
    [[nodiscard]] size_t GetEntryCount();

  protected:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

  private:
    static DWORD __cdecl ReportLoopThread(ThreadParam* parameter);
    static DWORD __cdecl SlideThread(ThreadParam* parameter);

    bool TakeEntry(const RuVizuvaEntry& entry);
    void StartReportLoop();
    void RunReportLoop();
    void WaitForSlide();
    void ShowEntry(int index);
    void ApplyCurrentEntry();
    void OnEntryShown();
    void OnSlideMessage(WPARAM code);
    // From the report loop: the slide begins on the window's thread.
    void PostSlide(WPARAM code);
    void AnimateShowHide(int milliseconds, DWORD flags);
    void RunSlide();
    // lParam: the slide's generation times two, plus one on its last step.
    void OnSlideStep(int top, LPARAM step);
    void OnShowReportDialog();
    void OnOpenReport();
    void CreateChildren();
    void StopWorkers();

    int m_cornerRadius;
    std::unique_ptr<CReportDlg> m_dialog;

    CZoCtrl_Image m_icon;
    CZoCtrl_Label m_headline;
    CZoCtrl_Label m_title;
    CZoCtrl_Label m_counter;
    CZoCtrl_Button m_openReport;
    CZoCtrl_Button m_close;
    CZoCtrl_Button m_show;
    CZoCtrl_Button m_previous;
    CZoCtrl_Button m_next;

    std::atomic<bool> m_collapsed{true};
    std::atomic<bool> m_pinned{false};
    std::atomic<bool> m_restart{false};
    std::atomic<bool> m_reshow{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_hasEntries{false};
    std::atomic<int> m_loopState{kIdle};
    // Slides the loop posted that the window's thread has not begun yet.
    std::atomic<int> m_slidesAsked{0};
    // What the idle report loop waits for: an entry listed, an entry to show again, the stop.
    UniqueHandle m_loopWake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool m_dialogRunning = false;
    bool m_registered = false;

    CCriticalSection m_workerLock;
    std::unique_ptr<WorkerThread> m_loopWorker;
    std::unique_ptr<WorkerThread> m_slideWorker;
    // Written on the window's thread before the slide worker starts; read by it.
    int m_slideStep = 0;
    int m_slideHeight = 0;
    bool m_slideUp = false;
    bool m_slideHide = false;
    // Steps a stopped slide posted before it stopped are told apart from the current slide's.
    int m_slideGeneration = 0;

    CCriticalSection m_listLock;
    std::vector<ReportEntry> m_entries;
    std::deque<ReportEntry> m_summaries;
    std::atomic<int> m_currentIndex{-1};
    std::atomic<int> m_highestShown{-1};

    CCriticalSection m_currentLock;
    ReportEntry m_current;
    std::atomic<bool> m_dirty{false};
};
