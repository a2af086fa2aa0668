#pragma once
// The main window of Altivo: a modal dialog of the class "AltivoDlgClass"
// that hosts the tab control, the foot bar and the report panel over two
// background images. Its life:
//
//   CAltivoDlg dialog(machine, commandLine, nullptr);   // starts the update thread
//   dialog.DoModal();   // first showing: run events, size, title, icon, the
//                       // command line's scan, welcome pages, wizards
//   ... it ends only on one of three ways out: close (after the product
//   machine released its hosts and is idle), an update offer, a restart ...
//   dialog.IsRestartRequested();
//
// No message from another process can restart Windows, load a library or
// start an update: a restart needs RequestRestart in this process (any other
// kRebootNeeded asks the user), the mobile wizard is a direct call, and
// kUpdateFound acts only on the offer this dialog's own update thread found.
#include "framework/services/AltivoAutoUpdate.h"
#include "main/controls/foot/AltivoFootCtrl.h"
#include "main/controls/report/ReportCtrl.h"
#include "main/controls/tabs/AltivoTabCtrl.h"
#include "main/hosting/NorviProductsMachine.h"
#include "main/window/Messages.h"

#include "foundation/text/KvString.h"
#include "framework/tray/IpcLoader.h"
#include "platform/Dialog.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoCtrlImage.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

class CAltivoDlg : public CDialog, public ThreadParam
{
  public:
    static constexpr int kWidth = 1064;
    static constexpr int kInitialHeight = 700;
    static constexpr int kMinimumHeight = 670;
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kFootHeight = 50;
    static constexpr BYTE kDimAlpha = 100;
    static constexpr UINT kDimMessage = MainMessage::kDim;
    static constexpr UINT kRebootNeeded = MainMessage::kRebootNeeded;
    static constexpr UINT kIgnoredFirst = MainMessage::kIgnoredFirst;
    static constexpr UINT kIgnoredSecond = MainMessage::kIgnoredSecond;
    static constexpr UINT kMobileWizard = MainMessage::kMobileWizard;
    // Posted by the update thread, or by the window itself once ready.
    static constexpr UINT kUpdateFound = MainMessage::kUpdateFound;
    static constexpr UINT kCommandTestException = 3647;
    static constexpr UINT kCommandOpenUserContent = 3656;
    static constexpr UINT kCommandScreenshots = 3668;

    CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent);
    // With the update check given (tests: one that asks no service).
    CAltivoDlg(CNorviProductsMachine* machine, const KvString& commandLine, HWND parent,
               std::unique_ptr<CAltivoAutoUpdate> updateCheck);
    ~CAltivoDlg() override;
    CAltivoDlg(const CAltivoDlg&) = delete;
    CAltivoDlg& operator=(const CAltivoDlg&) = delete;

    [[nodiscard]] bool IsRestartRequested() const { return m_restartRequested; }
    // This process's request of a restart: the dialog ends and the application restarts Windows.
    void RequestRestart();
    // The clock of the run events (seconds since 1970); before DoModal.
    void SetClock(std::function<long long()> clock) { m_clock = std::move(clock); }
    [[nodiscard]] bool IsDimmed() const { return m_dimmed; }
    // The path of the last page montage written, empty before.
    [[nodiscard]] const KvString& GetLastMontage() const { return m_lastMontage; }
    // The hosted controls, for the tests of the whole window.
    [[nodiscard]] CAltivoTabCtrl& GetTabs() { return m_tabs; }
    [[nodiscard]] CReportCtrl& GetReport() { return m_report; }

    static DWORD __cdecl AutoUpdateThread(ThreadParam* parameter);
    CAltivoAutoUpdate* GetUpdateCheck();

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnClose() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    HCURSOR OnQueryDragIcon() override;
    BOOL OnHelpInfo(HELPINFO* info) override;
    BOOL OnQueryEndSession() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    // OnInitDialog's steps.
    void TrackRunEvents();
    void CreateChildren();
    void ApplyInitialSize();
    void ApplyTitleAndIcon();
    void CheckCommandLine();
    void ShowWelcomePages();
    void ShowSettingsWizard();
    void RunMobileWizard();

    void LayoutChildren();
    void OnUpdateFound();
    void OnRebootNeeded(WPARAM wParam);
    // The shared way out: hosts removed, machine idle, pages released.
    void StopProductsAndEnd();
    void WaitWhile(const std::function<bool()>& pending);
    void OpenUserContentFolder();
    void SaveScreenshots();
    void AskTestException();

    CAltivoTabCtrl m_tabs;
    CAltivoFootCtrl m_foot;
    CReportCtrl m_report;
    KvString m_commandLine;
    CZoCtrl_Image m_background;
    CZoCtrl_Image m_detailsBackground;
    HICON m_icon = nullptr;
    CNorviProductsMachine* m_machine;
    int m_minimumHeight = kMinimumHeight;
    bool m_restartRequested = false;
    KvString m_mainIniPath;
    bool m_allowClose = false;
    bool m_dimmed = false;
    bool m_firstPaintTraced = false;
    std::unique_ptr<CAltivoAutoUpdate> m_updateCheck;
    std::unique_ptr<WorkerThread> m_updateThread;
    std::unique_ptr<IpcLoader> m_ipcLoader;
    // Whether the update's offer may be shown: written once by the window's thread, read by the update thread.
    std::atomic<bool> m_ready{false};
    // Set only by this process: the update thread's offer, RequestRestart's request.
    std::atomic<bool> m_updateOffered{false};
    std::atomic<bool> m_restartAsked{false};
    std::function<long long()> m_clock;
    KvString m_lastMontage;
    bool m_footShown = true;
};
