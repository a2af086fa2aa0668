#pragma once
// One offered package of the driver page, whether a row shows it or not: the
// package with what its row shows and the flow that takes it through
// download, check, installation and restart. An ignored package is drawn half
// transparent with its buttons disabled, in any state.
//
// Two workers run for the item: the download, and the installation (restore
// point, shell start, wait for the installer). Neither touches a window: each
// leaves its outcome in the item, which the page's timer reads on the UI
// thread (Tick): the download's progress every second, the installation's
// end, and a restore point Windows refused, whose question the item asks on
// the UI thread and only then starts the installer. No handler waits for a
// worker. A row only shows an item's View; it keeps nothing of it.
#include "modules/drivefresh/engine/DownloadedInstaller.h"
#include "modules/drivefresh/engine/DriverRecords.h"

#include "modules/common/download/ItemDownload.h"

#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <wininet.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace drivefresh
{
class CDriverUpdater;
class IDriverRowsPage;
struct DriverRowOrder;

// What the flow reaches outside the process; each member left empty is the real one.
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

class CDriverItem : public ThreadParam
{
  public:
    // A part of the row: whether it shows and whether it takes clicks.
    struct Part
    {
        bool shown = true;
        bool enabled = true;
    };
    // What a row shows of the item.
    struct View
    {
        Part update;
        Part install{false, true};
        Part cancel{false, true};
        Part restart{false, true};
        Part done{false, true};
        Part progress{false, true};
        Part status;
        Part ignore;
        bool ignoreChecked = false;
        bool installTurning = false; // the buttons' animations
        bool doneTurning = false;
        double progressPos = 0; // 0 to 100
        std::wstring name;
        std::wstring statusText;
        std::wstring devices;
        float opacity = 1.0f;
    };

    // page: told when a download starts and when nothing downloads any more.
    CDriverItem(CDriverUpdater* updater, DriverPackageRecord package, IDriverRowsPage* page,
                const DriverRowSeams& seams);
    ~CDriverItem() override;
    CDriverItem(const CDriverItem&) = delete;
    CDriverItem& operator=(const CDriverItem&) = delete;

    [[nodiscard]] int GetPackageId() const { return m_package.Id; }
    [[nodiscard]] const DriverPackageRecord& Package() const { return m_package; }
    [[nodiscard]] const View& Shown() const { return m_view; }
    [[nodiscard]] bool IsDownloading() const { return m_fetch.IsDownloading(); }
    [[nodiscard]] const std::wstring& DownloadedPath() const { return m_downloadedPath; }
    // The package's own picture, already loaded; empty: the atlas's stand-in.
    [[nodiscard]] const std::wstring& Icon() const { return m_icon; }
    // Every device's name, for the devices' tooltip; empty with one device or none.
    [[nodiscard]] const std::wstring& AllDevices() const { return m_allDevices; }
    [[nodiscard]] DriverRowOrder Order() const;
    // For the page while another item downloads; an ignored item stays as it is.
    void Disable();
    void Enable();

    // The row's buttons and box; owner: the window a question belongs to.
    void OnUpdateClicked();
    void OnInstallClicked();
    void OnCancelClicked();
    void OnRestartClicked(HWND owner);
    void OnDoneClicked();
    void OnIgnoreClicked();
    // The package's administration page, where install.cfg allows it.
    void OpenAdminPage() const;
    // The steps that are due at now (GetTickCount64); owner: the window a question belongs to.
    // True when what the row shows changed.
    bool Tick(ULONGLONG now, HWND owner);

  private:
    static DWORD __cdecl InstallThread(ThreadParam* parameter);
    void StartInstallStep();
    // The download's worker: true once the checked installer is held.
    bool Fetch(double* progress, std::atomic<bool>* cancel);
    void Install();
    void StartInstaller();
    void OnInstallFinished(INT_PTR result);
    void OnAskRestorePoint(HWND owner);
    void OnDownloadTick(bool ended);
    void FinishInstallation(int answer);
    void ShowOffered();
    void SetChildrenEnabled(bool enabled);
    [[nodiscard]] bool IsIgnored() const;
    [[nodiscard]] std::wstring DeviceText() const;

    CDriverUpdater* m_updater;
    DriverPackageRecord m_package;
    IDriverRowsPage* m_page;
    DriverRowSeams m_seams;
    View m_view;
    std::wstring m_icon;
    std::wstring m_allDevices;
    // When each step is due (GetTickCount64); 0 when it is not.
    ULONGLONG m_doneDue = 0;
    ULONGLONG m_installStepDue = 0;

    std::unique_ptr<WorkerThread> m_installThread;
    bool m_failed = false; // the last download brought no checked installer and was not cancelled
    std::atomic<bool> m_stop{false};
    std::wstring m_downloadedPath;                     // the download thread's until it has ended
    std::unique_ptr<CDownloadedInstaller> m_installer; // held from the check until the installer started
    std::atomic<int> m_restoreAnswer{kRestorePointStop};
    INT64 m_sequence = 0;
    CItemDownload m_fetch{"CDriverItem::Download", 1000};
    bool m_restorePointAsked = false; // the install thread runs only the start after "go on"
    // Left by the install worker for the UI thread.
    std::atomic<bool> m_askRestorePoint{false};
    std::atomic<bool> m_installEnded{false};
    std::atomic<INT_PTR> m_installResult{0};
};

// What an item asks of its page.
class IDriverRowsPage
{
  public:
    virtual ~IDriverRowsPage() = default;
    virtual void DisableOtherRows(int packageId) = 0;
    virtual void EnableRows() = 0;
};
} // namespace drivefresh
