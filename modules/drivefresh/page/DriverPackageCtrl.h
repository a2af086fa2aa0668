#pragma once
// One row of the driver page: an offered package with its icon, name, class,
// status and devices, and the buttons that take it through download, check,
// installation and restart. Ignored rows are drawn half transparent with
// their buttons disabled, in any state.
//
// Two workers run for the row: the download, and the installation (restore
// point, shell start, wait for the installer). Neither touches a window: the
// download is watched by timer 1126, the installation posts 1124 with the
// shell's result, and a restore point Windows refused posts the question
// back to the row, which asks on its own thread and only then starts the
// installer. Both post through the window layer, which drops what comes
// after the row's window is gone. No handler waits for a worker.
#include "modules/drivefresh/engine/DownloadedInstaller.h"
#include "modules/drivefresh/engine/DriverRecords.h"

#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <wininet.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace drivefresh
{
class CDriverUpdater;
class IDriverRowsPage;

// What the row reaches outside the process; each member left empty is the real one.
struct DriverRowSeams
{
    std::function<bool(const std::wstring& description, INT64* sequence)> beginRestorePoint;
    std::function<void(INT64 sequence)> endRestorePoint;
    std::function<bool(HWND owner)> askGoOnWithoutRestorePoint;
    std::function<INT_PTR(const std::wstring& file)> startInstaller; // ShellExecuteW "open", SW_SHOW
    std::function<bool(const std::wstring& file)> installerRunning;
    std::function<bool()> adminLinks;                     // install.cfg "debug" "AdminLinks" is 1
    std::function<void(const std::wstring& url)> openUrl; // ShellExecuteW "open", SW_SHOWNORMAL
    std::wstring temporaryFolder;                         // with a trailing backslash
    DWORD settleMs = 5000;                                // after the start, before the installer is looked for
    INTERNET_PORT port = 0;                               // of the download; 0: the scheme's own
};

// Restore-point answers.
constexpr int kRestorePointCreated = 0;
constexpr int kRestorePointGoOn = 1;
constexpr int kRestorePointStop = 2;

class CDriverPackageCtrl : public CZoCtrl_ListItemCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CDriverPackageCtrl";
    static constexpr int kHeight = 76;
    static constexpr UINT kIconId = 7;
    static constexpr UINT kUpdateId = 101;
    static constexpr UINT kInstallId = 102;
    static constexpr UINT kCancelId = 103;
    static constexpr UINT kRestartId = 104;
    static constexpr UINT kDoneId = 105;
    static constexpr UINT kIgnoreId = 106;
    static constexpr UINT kNameId = 1;
    static constexpr UINT kClassId = 2;
    static constexpr UINT kStatusId = 3;
    static constexpr UINT kDevicesId = 4;
    static constexpr UINT kProgressId = 5;
    static constexpr UINT kInstallFinished = WM_USER + 100;
    static constexpr UINT kAskRestorePoint = WM_USER + 103;
    static constexpr UINT_PTR kDoneTimer = 1125;
    static constexpr UINT_PTR kDownloadTimer = 1126;
    static constexpr UINT_PTR kInstallStepTimer = 1127;

    CDriverPackageCtrl(CDriverUpdater* updater, DriverPackageRecord package, IDriverRowsPage* page, int position,
                       DriverRowSeams seams = {});
    ~CDriverPackageCtrl() override;
    CDriverPackageCtrl(const CDriverPackageCtrl&) = delete;
    CDriverPackageCtrl& operator=(const CDriverPackageCtrl&) = delete;

    void CreateContent() override;
    int GetItemHeight() override { return kHeight; }
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] int GetPackageId() const { return m_package.Id; }
    [[nodiscard]] const DriverPackageRecord& Package() const { return m_package; }
    // For the page while one row downloads; an ignored row stays as it is.
    void Disable();
    void Enable();
    [[nodiscard]] float Opacity() const { return m_opacity; }
    [[nodiscard]] bool IsDownloading() const { return m_downloading; }
    [[nodiscard]] const std::wstring& DownloadedPath() const { return m_downloadedPath; }

    // The handlers, also reached through the buttons' commands.
    void OnUpdateClicked();
    void OnInstallClicked();
    void OnCancelClicked();
    void OnRestartClicked();
    void OnDoneClicked();
    void OnIgnoreClicked();

    CZoCtrl_Button& Button(UINT id);
    CZoCtrl_Label& NameLabel() { return m_name; }
    CZoCtrl_Label& StatusLabel() { return m_status; }
    CZoCtrl_Label& DevicesLabel() { return m_devices; }
    CZoCtrl_ProgressBar& ProgressBar() { return m_progressBar; }
    CZoCtrl_CheckBox& IgnoreBox() { return m_ignore; }
    CZoCtrl_Image& Icon() { return m_icon; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // With Ctrl held, and only where install.cfg allows it: the package's administration page.
    void OnLButtonDblClk(UINT flags, CPoint point) override;

  private:
    static DWORD __cdecl DownloadThread(ThreadParam* parameter);
    static DWORD __cdecl InstallThread(ThreadParam* parameter);
    void StartInstallStep();
    void Download();
    void Install();
    void StartInstaller();
    void OnInstallFinished(INT_PTR result);
    void OnAskRestorePoint();
    void OnDownloadTick();
    void FinishInstallation(int answer);
    void ShowOffered();
    void SetChildrenEnabled(bool enabled);
    void CreateButtons();
    void CreateLabels();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] std::wstring DeviceText() const;
    [[nodiscard]] bool IsLastRow();
    [[nodiscard]] bool Shown(CZoCtrl& control) const;

    CDriverUpdater* m_updater;
    DriverPackageRecord m_package;
    IDriverRowsPage* m_page;
    int m_position;
    DriverRowSeams m_seams;
    float m_opacity = 1.0f;

    CZoCtrl_Image m_icon;
    CZoCtrl_Button m_update;
    CZoCtrl_Button m_install;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_restart;
    CZoCtrl_Button m_done;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_class;
    CZoCtrl_Label m_status;
    CZoCtrl_Label m_devices;
    CZoCtrl_ProgressBar m_progressBar;
    CZoCtrl_CheckBox m_ignore;

    std::unique_ptr<WorkerThread> m_downloadThread;
    std::unique_ptr<WorkerThread> m_installThread;
    std::atomic<bool> m_downloading{false};
    double m_progress = 0; // written by the download's HTTP reader
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_stop{false};
    std::wstring m_downloadedPath; // the download thread's until it has ended
    std::wstring m_downloadFolder;
    std::unique_ptr<CDownloadedInstaller> m_installer; // held from the check until the installer started
    std::atomic<int> m_restoreAnswer{kRestorePointStop};
    INT64 m_sequence = 0;
    bool m_restorePointAsked = false; // the install thread runs only the start after "go on"
};

// What a row asks of its page.
class IDriverRowsPage
{
  public:
    virtual ~IDriverRowsPage() = default;
    virtual void DisableOtherRows(int packageId) = 0;
    virtual void EnableRows() = 0;
};
} // namespace drivefresh
