#pragma once
// One row of the software update page: a program with a newer version (an
// update row) or one whose updates the user ignores (an ignored row).
//
// An update row takes its program through download, hash check, install and
// confirmation. Three workers run for it and none touches a window: the
// download (watched by timer 1), the install, which waits for the installer
// and its children and then asks the database whether the version changed
// (watched by timer 2; timer 3 offers Done while the installer still runs),
// and the confirmation after Done (watched by timer 4). No handler waits for
// a worker: Cancel and Done only set flags.
//
// The downloaded file lies in a fresh folder of its own below the temporary
// folder and is held against writers from its check until the installer has
// ended; a wrong hash deletes it.
#include "modules/common/software/SoftwareProductRecord.h"

#include "modules/common/download/CheckedDownload.h"

#include "platform/Handles.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCheckBox.h"
#include "toolkit/controls/ZoCtrlImage.h"
#include "toolkit/controls/ZoCtrlLabel.h"
#include "toolkit/controls/ZoListItem.h"
#include "toolkit/controls/ZoProgressBar.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace software
{
class CSoftwareProducts;
}

namespace softrefresh
{

// What the row reaches outside the process; each member left empty is the real one.
struct ProductRowSeams
{
    std::function<bool()> elevated;                             // IsRunningAsAdmin
    std::function<bool(const std::wstring& file)> shellOpen;    // ShellExecuteW "open", SW_SHOWNORMAL
    std::function<bool(const std::string& message)> sendToTray; // the Wirecall client, 3000 ms
    std::function<std::wstring()> adminTarget;                  // install.cfg "web" "AdminTarget"
    std::function<void(const std::wstring& url)> openUrl;       // ShellExecuteW "open"
    std::wstring temporaryFolder;                               // with a trailing backslash
    UINT doneOfferMs = 120000;                                  // timer 3
};

// What the install worker found, read by timer 2 once it has ended.
enum class InstallOutcome : int
{
    None,
    NotStarted, // nothing could be started: an install error
    Succeeded,
    NotConfirmed, // the version did not change, or there is no record to judge: the user decides
};

class CSoftwareProductCtrl : public CZoCtrl_ListItemCtrl, public ThreadParam
{
  public:
    static constexpr wchar_t kClassName[] = L"CSoftwareProductCtrl";
    static constexpr int kHeight = 76;
    static constexpr UINT kIconId = 7;
    static constexpr UINT kUpdateId = 1125;
    static constexpr UINT kInstallId = 1126;
    static constexpr UINT kCancelId = 1127;
    static constexpr UINT kDoneId = 1128;
    static constexpr UINT kIgnoreId = 1129;
    static constexpr UINT kNameId = 1;
    static constexpr UINT kVersionId = 2;
    static constexpr UINT kStateId = 3;
    static constexpr UINT kManufacturerId = 4;
    static constexpr UINT kProgressId = 5;
    static constexpr UINT_PTR kDownloadTimer = 1;
    static constexpr UINT_PTR kInstallTimer = 2;
    static constexpr UINT_PTR kDoneOfferTimer = 3;
    static constexpr UINT_PTR kConfirmTimer = 4;
    static constexpr float kIgnoredAlpha = 0.5f;

    CSoftwareProductCtrl(software::CSoftwareProducts* products, const software::SoftwareUpdateEntry& entry,
                         ProductRowSeams seams = {});
    CSoftwareProductCtrl(software::CSoftwareProducts* products, const software::IgnoredSoftwareEntry& entry,
                         ProductRowSeams seams = {});
    ~CSoftwareProductCtrl() override;
    CSoftwareProductCtrl(const CSoftwareProductCtrl&) = delete;
    CSoftwareProductCtrl& operator=(const CSoftwareProductCtrl&) = delete;

    void CreateContent() override;
    int GetItemHeight() override { return kHeight; }
    bool IsInOrderAfter(CZoCtrl_ListItemCtrl* previous, int sortKey) override;
    void PaintContent(HDC dc, const RECT& rect, float alpha) override;
    void Layout() override;

    [[nodiscard]] bool IsUpdateRow() const { return m_update.has_value(); }
    [[nodiscard]] const std::wstring& Name() const;
    [[nodiscard]] bool IsInstalled() const { return m_update && m_update->Installed; }
    [[nodiscard]] float Alpha() const { return m_alpha; }
    [[nodiscard]] bool IsDownloading() const { return m_downloading; }
    [[nodiscard]] bool IsInstalling() const { return m_installThread && m_installThread->IsRunning(); }
    [[nodiscard]] const std::wstring& DownloadedPath() const { return m_downloadedPath; }
    [[nodiscard]] const std::wstring& StateKey() const { return m_stateKey; }

    // The handlers, also reached through the buttons' commands.
    void OnUpdate();
    void OnInstall();
    void OnCancel();
    void OnDone();
    void OnIgnore();

    CZoCtrl_Button& Button(UINT id);
    CZoCtrl_Label& StateLabel() { return m_state; }
    CZoCtrl_Label& VersionLabel() { return m_installedVersion; }
    CZoCtrl_ProgressBar& ProgressBar() { return m_progressBar; }
    CZoCtrl_CheckBox& IgnoreBox() { return m_ignore; }
    CZoCtrl_Image& Icon() { return m_icon; }

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    // With Ctrl held, on update rows, and only where install.cfg names the administration's host.
    void OnLButtonDblClk(UINT flags, CPoint point) override;

  private:
    static DWORD __cdecl DownloadThread(ThreadParam* parameter);
    static DWORD __cdecl InstallThread(ThreadParam* parameter);
    static DWORD __cdecl ConfirmThread(ThreadParam* parameter);
    void Download();
    void Install();
    void ConfirmAfterDone();
    // The start of the installer; false when nothing was started.
    bool StartInstaller(const std::wstring& path);
    bool SendTrayMessage();
    void OnDownloadTimer();
    void OnInstallTimer();
    void OnConfirmTimer();
    void ShowInstalled();
    void OfferDone();
    void DropDownload();
    void SetState(const wchar_t* key);
    void Track(const wchar_t* action) const;
    void CreateButtons();
    void CreateLabels();
    [[nodiscard]] std::wstring Text(const wchar_t* key) const;
    [[nodiscard]] static bool Shown(CZoCtrl& control);

    software::CSoftwareProducts* m_products;
    std::optional<software::SoftwareUpdateEntry> m_update;
    std::optional<software::IgnoredSoftwareEntry> m_ignored;
    ProductRowSeams m_seams;
    float m_alpha = 1.0f;
    std::wstring m_stateKey;
    std::wstring m_stateText; // what the state sorts by
    std::wstring m_trayHeader;
    std::wstring m_trayFormat;

    CZoCtrl_Image m_icon;
    CZoCtrl_Button m_updateButton;
    CZoCtrl_Button m_install;
    CZoCtrl_Button m_cancel;
    CZoCtrl_Button m_done;
    CZoCtrl_CheckBox m_ignore;
    CZoCtrl_Label m_name;
    CZoCtrl_Label m_installedVersion;
    CZoCtrl_Label m_latestVersion;
    CZoCtrl_Label m_state;
    CZoCtrl_Label m_manufacturer;
    CZoCtrl_ProgressBar m_progressBar;

    std::unique_ptr<WorkerThread> m_downloadThread;
    std::unique_ptr<WorkerThread> m_installThread;
    std::unique_ptr<WorkerThread> m_confirmThread;
    std::atomic<bool> m_downloading{false};
    double m_progress = 0; // written by the download's HTTP reader
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_waitCancel{false};
    std::atomic<int> m_installOutcome{static_cast<int>(InstallOutcome::None)};
    std::atomic<int> m_doneOutcome{static_cast<int>(InstallOutcome::None)};
    std::wstring m_downloadedPath; // the download worker's until it has ended
    // Held from the download until the row drops it or goes; a file that ran stays.
    CheckedDownload m_download;
};
} // namespace softrefresh
