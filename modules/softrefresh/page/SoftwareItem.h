#pragma once
// One program of the software update page, whether a row shows it or not: a
// program with a newer version (an update item) or one whose updates the user
// ignores, with what its row shows and the flow that takes an update through
// download, hash check, install and confirmation.
//
// Three workers run for an update item and none touches a window: the
// download, the install, which waits for the installer and its children and
// then asks the database whether the version changed, and the confirmation
// after Done. The page ticks every item on its UI thread (Tick); an item reads
// what its workers left when its own step is due (the download every 500 ms,
// the install every second, the offer of Done after doneOfferMs, the
// confirmation every 200 ms). No handler waits for a worker: Cancel and Done
// only set flags. A row only shows an item's View; it keeps nothing of it.
//
// The downloaded file lies in a fresh folder of its own below the temporary
// folder and is held against writers from its check until the installer has
// ended; a wrong hash deletes it.
#include "modules/common/software/SoftwareProductRecord.h"

#include "modules/common/download/CheckedDownload.h"
#include "modules/common/download/ItemDownload.h"

#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstdint>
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
struct ProductRowOrder;

// What the flow reaches outside the process; each member left empty is the real one.
struct ProductRowSeams
{
    std::function<bool()> elevated;                             // IsRunningAsAdmin
    std::function<bool(const std::wstring& file)> shellOpen;    // ShellExecuteW "open", SW_SHOWNORMAL
    std::function<bool(const std::string& message)> sendToTray; // the Wirecall client, 3000 ms
    std::function<std::wstring()> adminTarget;                  // install.cfg "web" "AdminTarget"
    std::function<void(const std::wstring& url)> openUrl;       // ShellExecuteW "open"
    std::wstring temporaryFolder;                               // with a trailing backslash
    UINT doneOfferMs = 120000;                                  // the offer of Done while the installer runs
};

// What the install worker found, read once it has ended.
enum class InstallOutcome : int
{
    None,
    NotStarted, // nothing could be started: an install error
    Succeeded,
    NotConfirmed, // the version did not change, or there is no record to judge: the user decides
};

class CSoftwareItem : public ThreadParam
{
  public:
    static constexpr float kIgnoredAlpha = 0.5f;

    // What a row shows of the item, besides its entry.
    struct View
    {
        bool updateShown = true;
        bool updateEnabled = true;
        bool installShown = false;
        bool installEnabled = true;
        bool installTurning = false; // the install button's animation
        bool cancelShown = false;
        bool cancelEnabled = true;
        bool doneShown = false;
        bool doneEnabled = true;
        bool progressShown = false;
        double progress = 0; // 0 to 100
        bool stateShown = true;
        bool ignored = false; // the box
    };

    CSoftwareItem(software::CSoftwareProducts* products, const software::SoftwareUpdateEntry& entry,
                  const ProductRowSeams& seams);
    CSoftwareItem(software::CSoftwareProducts* products, const software::IgnoredSoftwareEntry& entry,
                  const ProductRowSeams& seams);
    ~CSoftwareItem() override;
    CSoftwareItem(const CSoftwareItem&) = delete;
    CSoftwareItem& operator=(const CSoftwareItem&) = delete;

    [[nodiscard]] bool IsUpdate() const { return m_update.has_value(); }
    [[nodiscard]] const std::wstring& Name() const;
    [[nodiscard]] const std::wstring& Manufacturer() const;
    // The installed version, the new one once it is installed.
    [[nodiscard]] const std::wstring& ShownVersion() const;
    [[nodiscard]] const std::wstring& LatestVersion() const;
    // The program's own picture, already loaded; empty: the atlas's stand-in.
    [[nodiscard]] const std::wstring& Icon() const { return m_icon; }
    [[nodiscard]] bool IsInstalled() const { return m_update && m_update->Installed; }
    [[nodiscard]] float Alpha() const { return m_alpha; }
    [[nodiscard]] bool IsDownloading() const { return m_fetch.IsDownloading(); }
    [[nodiscard]] bool IsInstalling() const { return m_installThread && m_installThread->IsRunning(); }
    [[nodiscard]] const std::wstring& DownloadedPath() const { return m_downloadedPath; }
    [[nodiscard]] const std::wstring& StateKey() const { return m_stateKey; }
    [[nodiscard]] const std::wstring& StateText() const { return m_stateText; }
    [[nodiscard]] const View& Shown() const { return m_view; }
    [[nodiscard]] ProductRowOrder Order() const;

    // The row's buttons and box.
    void OnUpdate();
    void OnInstall();
    void OnCancel();
    void OnDone();
    void OnIgnore(bool ignored);
    // The administration page of an update item, where install.cfg names an https host.
    void OpenAdminPage() const;
    // The steps that are due at now (GetTickCount64); true when what the row shows changed.
    bool Tick(ULONGLONG now);

  private:
    static DWORD __cdecl InstallThread(ThreadParam* parameter);
    static DWORD __cdecl ConfirmThread(ThreadParam* parameter);
    // The download's worker: true once the checked installer is held.
    bool Fetch(double* progress, std::atomic<bool>* cancel);
    void Install();
    void ConfirmAfterDone();
    // The start of the installer; false when nothing was started.
    bool StartInstaller(const std::wstring& path);
    bool SendTrayMessage();
    void OnDownloadStep(bool ended);
    void OnInstallStep();
    void OnConfirmStep();
    void ShowInstalled();
    void OfferDone();
    void DropDownload();
    void SetState(const wchar_t* key);
    void Track(const wchar_t* action) const;
    void SettleIcon();
    [[nodiscard]] static ULONGLONG Now();

    software::CSoftwareProducts* m_products;
    std::optional<software::SoftwareUpdateEntry> m_update;
    std::optional<software::IgnoredSoftwareEntry> m_ignored;
    ProductRowSeams m_seams;
    float m_alpha = 1.0f;
    std::wstring m_stateKey;
    std::wstring m_stateText; // what the state sorts by
    std::wstring m_trayHeader;
    std::wstring m_trayFormat;
    std::wstring m_icon;
    View m_view;
    // When each step is due (GetTickCount64); 0 when it is not.
    ULONGLONG m_installDue = 0;
    ULONGLONG m_doneOfferDue = 0;
    ULONGLONG m_confirmDue = 0;

    std::unique_ptr<WorkerThread> m_installThread;
    std::unique_ptr<WorkerThread> m_confirmThread;
    bool m_failed = false; // the last download brought no checked installer
    std::atomic<bool> m_waitCancel{false};
    std::atomic<int> m_installOutcome{static_cast<int>(InstallOutcome::None)};
    std::atomic<int> m_doneOutcome{static_cast<int>(InstallOutcome::None)};
    std::wstring m_downloadedPath; // the download worker's until it has ended
    // Held from the download until the item drops it or goes; a file that ran stays.
    CheckedDownload m_download;
    CItemDownload m_fetch{"CSoftwareItem::Download", 500};
};
} // namespace softrefresh
