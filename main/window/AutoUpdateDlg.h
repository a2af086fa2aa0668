#pragma once
// The small modal window of a program update: a text and a progress bar that
// follows the download, which runs on the dialog's own worker thread. When the
// download has ended the patch is started and the dialog ends by itself: OK
// when the patch runs, Cancel otherwise. Nothing closes it before that.
#include "framework/services/AltivoAutoUpdate.h"
#include "main/window/Messages.h"

#include "platform/Dialog.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <atomic>
#include <memory>

class CAutoUpdateDlg : public CDialog, public IDownloadHost, public ThreadParam
{
  public:
    // Posted by the download thread.
    static constexpr UINT kDownloadProgress = MainMessage::kDownloadProgress;
    static constexpr UINT kDownloadStart = MainMessage::kDownloadStart;
    static constexpr UINT kDownloadEnd = MainMessage::kDownloadEnd;
    static constexpr int kClientWidth = 600;
    static constexpr int kClientHeight = 120;
    static constexpr char kThreadName[] = "CAutoUpdateDlg::DownloadThread";
    static constexpr UINT kLabelId = 1;
    static constexpr UINT kBarId = 2;

    // The update object stays the caller's.
    CAutoUpdateDlg(CAltivoAutoUpdate* update, HWND parent);
    ~CAutoUpdateDlg() override;

    void OnDownloadProgress(double value) override;
    void OnDownloadStart() override;
    void OnDownloadEnd() override;

    static DWORD __cdecl DownloadThread(ThreadParam* parameter);

    [[nodiscard]] bool IsDone() const { return m_done; }
    // What the bar shows; any thread may ask.
    [[nodiscard]] double GetShownProgress() const { return m_progressBar.GetShownPos(); }
    [[nodiscard]] RECT GetBarRect() { return m_progressBar.GetRect(); }
    [[nodiscard]] RECT GetLabelRect() { return m_label.GetRect(); }

  protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void Layout();
    void SizeAndPlace();

    CAltivoAutoUpdate* m_update;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_endPosted{false};
    std::atomic<double> m_progress{0.0};
    CZoCtrl_Label m_label;
    CZoCtrl_ProgressBar m_progressBar;
    std::unique_ptr<WorkerThread> m_thread;
};
