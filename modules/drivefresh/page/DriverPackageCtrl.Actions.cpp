// The package row's work: the download and its check, the installation
// behind a restore point, and the restart question.
#include "modules/drivefresh/page/DriverPackageCtrl.h"
#include "modules/drivefresh/engine/DriverDownload.h"
#include "modules/drivefresh/engine/DriverUpdater.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ProcessSearch.h"
#include "foundation/system/RestorePoint.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "framework/gui/RestorePointQuestion.h"
#include "modules/drivefresh/page/DriverPageRules.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoMessageBox.h"

#include <shellapi.h>

#include <cmath>
#include <cstdio>

namespace drivefresh
{
namespace
{
// Takes one driver package through download, check, installation and the restart question, with
// clicks handled on the window thread and slow work on two worker threads. An update click starts
// Download, which leaves its outcome in m_downloadedPath, m_installer and m_failed and then clears
// m_downloading; the download timer notices that and shows the next buttons. An install click
// starts Install, which begins a restore point, runs the file and posts the result back as a
// window message. Other rows stay disabled from a started download until it fails or is cancelled,
// the installation fails, or the restart is skipped.
constexpr UINT kDownloadTickMs = 1000;
constexpr UINT kInstallFrameMs = 50;
constexpr UINT kDoneFrameMs = 100;
constexpr UINT kInstallStepRetryMs = 20;
constexpr DWORD kPollMs = 100;
constexpr int kPolls = 101;
constexpr double kMegabyte = 1048576.0;
constexpr wchar_t kFolderPrefix[] = L"drivefresh-";

// Takes either separator: "C:\t\drv.exe" gives "drv.exe", a path without a separator comes back
// whole, and one that ends in a separator gives an empty name.
std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

CDriverPackageCtrl::~CDriverPackageCtrl()
{
    // Both workers poll these flags every 100 ms at most, so the waits below are short.
    m_cancelRequested = true;
    // Ends both wait loops in StartInstaller; without it the install worker could keep sleeping
    // for its whole settling and polling time.
    m_stop = true;
    // The workers go before the window and the members, because they run on this object's fields
    // and post to its window.
    m_downloadThread.reset();
    m_installThread.reset();
    // Done here, while the child controls, which are members of the row, still exist.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDriverPackageCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word holds the notification code and the low word the control's id, so anything but
    // a click goes to the base class before the id is looked at.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kUpdateId:
        OnUpdateClicked();
        return TRUE;
    case kInstallId:
        OnInstallClicked();
        return TRUE;
    case kCancelId:
        OnCancelClicked();
        return TRUE;
    case kRestartId:
        OnRestartClicked();
        return TRUE;
    case kDoneId:
        OnDoneClicked();
        return TRUE;
    case kIgnoreId:
        OnIgnoreClicked();
        return TRUE;
    default:
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    }
}

LRESULT CDriverPackageCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Posted by StartInstaller on the install thread. The result travels in wParam as an INT_PTR,
    // and handling it here brings the work back to the window thread, where the controls may be
    // changed.
    if (message == kInstallFinished)
    {
        OnInstallFinished(static_cast<INT_PTR>(wParam));
        return 0;
    }
    if (message == kAskRestorePoint)
    {
        OnAskRestorePoint();
        return 0;
    }
    return CZoCtrl_ListItemCtrl::WindowProc(message, wParam, lParam);
}

void CDriverPackageCtrl::OnUpdateClicked()
{
    // Both tests are needed: Download clears m_downloading just before its thread ends, so for a
    // moment the flag is down while the thread still runs and cannot be started again.
    if (m_downloading || (m_downloadThread && m_downloadThread->IsRunning()))
        return;
    // All the state the worker writes is reset before the thread starts; done later, it could wipe
    // out a result that a quick failure had already left.
    m_downloading = true;
    m_cancelRequested = false;
    m_failed = false;
    m_progress = 0;
    m_downloadedPath.clear();
    m_installer.reset();
    // The thread object is made on the first click and started again for later downloads.
    if (!m_downloadThread)
        m_downloadThread = std::make_unique<WorkerThread>(
            &CDriverPackageCtrl::DownloadThread, this, CrashHandlerThreadFilter, "CDriverPackageCtrl::DownloadThread");
    // No control has changed yet, so after a failed start the row simply goes on offering the
    // update.
    if (!m_downloadThread->Start())
    {
        m_downloading = false;
        return;
    }
    // From here the tick follows the worker; it is also the tick, not the worker, that brings the
    // buttons back at the end.
    SetTimer(kDownloadTimer, kDownloadTickMs);
    m_update.ShowWindow(SW_HIDE);
    m_status.ShowWindow(SW_HIDE);
    m_ignore.ShowWindow(SW_HIDE);
    m_cancel.ShowWindow(SW_SHOW);
    m_cancel.EnableWindow(true);
    m_progressBar.SetPos(0, false, false);
    m_progressBar.ShowWindow(SW_SHOW);
    // One package at a time: the other rows are released in OnDownloadTick, OnInstallFinished or
    // OnRestartClicked, depending on how far this one gets.
    if (m_page != nullptr)
        m_page->DisableOtherRows(m_package.Id);
    Layout();
}

DWORD __cdecl CDriverPackageCtrl::DownloadThread(ThreadParam* parameter)
{
    static_cast<CDriverPackageCtrl*>(parameter)->Download();
    return 0;
}

void CDriverPackageCtrl::Download()
{
    // Declared first, so it is destroyed last on every way out, after an unaccepted installer has
    // been dropped. Clearing m_downloading is thus the worker's final step, and by the time the
    // tick sees it the path, the installer and m_failed are already written.
    struct End
    {
        CDriverPackageCtrl& row;
        ~End()
        {
            row.m_progress = 100;
            row.m_downloading = false;
        }
    } end{*this};
    // What runs elevated is what the service offers now, never what a cache file says.
    const std::optional<DriverPackageRecord> fresh =
        m_updater != nullptr ? m_updater->FetchPackage(m_package.Id) : std::nullopt;
    // A package without a download address counts as withdrawn. From here on name, address, size
    // and hash all come from the fresh record; m_package only supplied the id.
    if (!fresh || fresh->DownloadUrl.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU: package %d is not offered any more", m_package.Id);
        m_failed = true;
        return;
    }
    // A folder of its own, held with its file from the download to the start: what runs is what was checked.
    auto installer = std::make_unique<CDownloadedInstaller>();
    if (!installer->Download().Prepare(m_seams.temporaryFolder.empty() ? DownloadTemporaryFolder()
                                                                       : m_seams.temporaryFolder,
                                       kFolderPrefix, DownloadFileNameFor(fresh->Name, fresh->DownloadUrl)))
    {
        m_failed = true;
        return;
    }
    CZoHTTPComunicator http;
    // Fetch runs on this thread while OnDownloadTick reads m_progress on the window thread to move
    // the bar.
    http.SetProgressTarget(&m_progress);
    // No more than the service announced for the package.
    const bool downloaded = installer->Download().Fetch(http, CString(fresh->DownloadUrl.c_str()), m_seams.port,
                                                        DownloadLimitFor(fresh->Size), &m_cancelRequested);
    // A cancelled download is no failure: it leaves m_failed false and the path empty, which
    // OnDownloadTick takes as the sign to offer the update again.
    if (downloaded && !m_cancelRequested)
    {
        if (installer->Verify(fresh->Sha256, fresh->DownloadUrl))
        {
            // Path and installer are set together, and OnInstallClicked asks for both. Moving the
            // installer into the member keeps the file held after this function returns; left in
            // the local, it would go at the return.
            m_downloadedPath = installer->Path();
            m_installer = std::move(installer);
            return;
        }
        // The check has logged, tracked and deleted the file.
        m_failed = true;
    }
    else
        m_failed = !m_cancelRequested;
    // What was not taken goes with its folder.
}

void CDriverPackageCtrl::OnTimer(UINT_PTR id)
{
    // Fires once: OnInstallFinished shows the Done button disabled, and this tick enables it.
    if (id == kDoneTimer)
    {
        KillTimer(kDoneTimer);
        m_done.EnableWindow(true);
        return;
    }
    if (id == kDownloadTimer)
    {
        OnDownloadTick();
        return;
    }
    // Stopped before the step is tried, since StartInstallStep sets the timer again if the old
    // thread is still running.
    if (id == kInstallStepTimer)
    {
        KillTimer(kInstallStepTimer);
        StartInstallStep();
        return;
    }
    CZoCtrl_ListItemCtrl::OnTimer(id);
}

void CDriverPackageCtrl::OnDownloadTick()
{
    if (m_downloading)
    {
        // After a cancel the text and the bar stand still until the worker has ended.
        if (!m_cancelRequested)
        {
            const double progress = m_progress;
            // The size comes in bytes, and an unknown size of 0 gives a total of 0.0 instead of a
            // made-up one. A package of 52428800 bytes at 30 percent shows the values 15.0, 50.0
            // and 30.0, in that order.
            const double total = m_package.Size > 0 ? static_cast<double>(m_package.Size) / kMegabyte : 0.0;
            std::wstring text = Text(L"IDS_STATE_DOWNLOADING");
            for (const double value : {total * progress / 100.0, total, progress})
            {
                wchar_t number[32];
                (void)swprintf(number, 32, L"%.1f", value);
                // Each value replaces the first "%s" still left, so the text's placeholders are
                // filled from left to right. A translation with fewer of them just drops the later
                // values.
                const size_t at = text.find(L"%s");
                if (at != std::wstring::npos)
                    text.replace(at, 2, number);
            }
            m_devices.SetText(text.c_str());
            // Rounded up to whole steps and capped: 30.2 becomes 31, and nothing goes past 100.
            m_progressBar.SetPos(std::min(std::ceil(progress), 100.0), true, false);
            Layout();
        }
        return;
    }
    // The worker has ended: its results are the row's now.
    KillTimer(kDownloadTimer);
    m_cancel.ShowWindow(SW_HIDE);
    m_progressBar.ShowWindow(SW_HIDE);
    // The path is the mark of success. The other rows are not enabled here, because this package
    // still has its installation to come.
    if (!m_downloadedPath.empty())
    {
        m_devices.SetText(Text(L"IDS_STATE_DOWNLOADED").c_str());
        m_install.ShowWindow(SW_SHOW);
        m_install.EnableWindow(true);
    }
    else if (m_failed)
    {
        m_devices.SetText(L"");
        m_status.SetText(Text(L"IDS_ERROR_DOWNLOAD").c_str());
        m_status.ShowWindow(SW_SHOW);
        m_update.ShowWindow(SW_SHOW);
        m_ignore.ShowWindow(SW_SHOW);
        // Nothing downloads any more: the other rows may start theirs.
        if (m_page != nullptr)
            m_page->EnableRows();
    }
    else
    {
        ShowOffered();
        if (m_page != nullptr)
            m_page->EnableRows();
    }
    Layout();
}

// Undoes what OnUpdateClicked and the ticks changed, after a cancelled download: the device names
// return where the progress text stood.
void CDriverPackageCtrl::ShowOffered()
{
    m_cancel.ShowWindow(SW_HIDE);
    m_progressBar.ShowWindow(SW_HIDE);
    m_update.ShowWindow(SW_SHOW);
    m_status.SetText(Text(L"IDS_STATUS_OLD").c_str());
    m_status.ShowWindow(SW_SHOW);
    m_ignore.ShowWindow(SW_SHOW);
    m_devices.SetText(DeviceText().c_str());
}

void CDriverPackageCtrl::OnCancelClicked()
{
    // The worker sees the flag within its next read; timer 1126 finishes once it has ended.
    if (!m_downloading)
        return;
    // Only the flag is set; the controls change back in OnDownloadTick once Download has returned.
    // The button is disabled meanwhile, and OnUpdateClicked enables it for the next download.
    m_cancelRequested = true;
    m_cancel.EnableWindow(false);
}

void CDriverPackageCtrl::OnInstallClicked()
{
    // Only a file still held since its check runs: one let go may have been changed since.
    if (m_failed || m_downloadedPath.empty() || !m_installer || !m_installer->IsHeld() ||
        (m_installThread && m_installThread->IsRunning()))
        return;
    // Cleared for each attempt, so a new click tries to begin a restore point again even if the
    // user went on without one before.
    m_restorePointAsked = false;
    // Runs across both install steps and the question between them. It stops in OnInstallFinished,
    // or in FinishInstallation when the answer is to stop.
    m_install.StartAnimation(kInstallFrameMs, 0, 0);
    if (!m_installThread)
        m_installThread = std::make_unique<WorkerThread>(&CDriverPackageCtrl::InstallThread, this,
                                                         CrashHandlerThreadFilter, "CDriverPackageCtrl::InstallThread");
    if (!m_installThread->Start())
        m_install.StopAnimation();
}

DWORD __cdecl CDriverPackageCtrl::InstallThread(ThreadParam* parameter)
{
    static_cast<CDriverPackageCtrl*>(parameter)->Install();
    return 0;
}

// Runs once or twice for a click. The first run tries the restore point; if that fails it posts
// the question and ends, and after "go on" the second run finds m_restorePointAsked set and goes
// straight to the installer.
void CDriverPackageCtrl::Install()
{
    if (!m_restorePointAsked)
    {
        wchar_t description[512];
        (void)swprintf(description, 512, L"%ls: %ls", GetHostProductName().GetString(), m_package.Name.c_str());
        INT64 sequence = 0;
        const bool created = m_seams.beginRestorePoint ? m_seams.beginRestorePoint(description, &sequence)
                                                       : BeginRestorePoint(KvString(description), &sequence);
        if (!created)
        {
            // The question belongs to the window thread; it starts this step again after "go on".
            m_restoreAnswer = kRestorePointStop;
            (void)::PostMessageW(m_self, kAskRestorePoint, 0, 0);
            return;
        }
        // Kept until FinishInstallation, which needs the number to close the same restore point.
        m_sequence = sequence;
        m_restoreAnswer = kRestorePointCreated;
    }
    StartInstaller();
}

void CDriverPackageCtrl::StartInstaller()
{
    const std::wstring file = m_downloadedPath;
    // Asked again just before the start: the file held since its check, at its place, with its hash.
    const bool stillChecked = m_installer && m_installer->StillChecked();
    // Follows ShellExecuteW's rule that a value above 32 means started. A file that no longer
    // passes gives 0, so OnInstallFinished treats it like a failed start.
    const INT_PTR result =
        !stillChecked ? 0
        : m_seams.startInstaller
            ? m_seams.startInstaller(file)
            : reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOW));
    // Once it runs the installer holds its own file open; the check's hold ends here.
    if (m_installer && result > 32)
        m_installer->Release();
    // The settling wait comes first because the polling ends at the first answer of "not running",
    // which a process that has not appeared yet would also give. It goes in whole steps: a
    // settleMs of 250 sleeps three times, 300 ms.
    if (result > 32)
    {
        for (DWORD waited = 0; waited < m_seams.settleMs && !m_stop; waited += kPollMs)
            Sleep(kPollMs);
        const auto running = [this, &file] {
            return m_seams.installerRunning
                       ? m_seams.installerRunning(file)
                       : IsProcessRunning(KvString(FileNameOf(file).c_str()), KvString(file.c_str()), true);
        };
        // An installer that outlasts the polls is left running and the result is posted all the
        // same; the row then waits for the user to press Done.
        for (int poll = 0; poll < kPolls && !m_stop && running(); ++poll)
            Sleep(kPollMs);
    }
    (void)::PostMessageW(m_self, kInstallFinished, static_cast<WPARAM>(result), 0);
}

void CDriverPackageCtrl::OnAskRestorePoint()
{
    HWND owner = ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    const bool goOn = m_seams.askGoOnWithoutRestorePoint ? m_seams.askGoOnWithoutRestorePoint(owner)
                                                         : AskGoOnWithoutRestorePoint(owner, L"Drivefresh");
    // Stopping leaves the checked file held and the Install button in place, so the user can try
    // again without another download.
    if (!goOn)
    {
        FinishInstallation(kRestorePointStop);
        return;
    }
    // All three are set before the thread starts again. Without m_restorePointAsked, Install would
    // try the restore point and ask once more; the sequence of 0 tells FinishInstallation there is
    // nothing to close.
    m_restoreAnswer = kRestorePointGoOn;
    m_sequence = 0;
    m_restorePointAsked = true;
    StartInstallStep();
}

void CDriverPackageCtrl::StartInstallStep()
{
    // The thread that asked posted the question as its last act and may not have
    // ended yet (an answer given at once, a loaded machine): the step starts on a
    // later tick instead of failing, and the window thread never waits for it.
    if (m_installThread && m_installThread->IsRunning())
    {
        SetTimer(kInstallStepTimer, kInstallStepRetryMs);
        return;
    }
    // A thread that cannot start ends the attempt like a "stop" answer, which also halts the
    // button's animation.
    if (!m_installThread || !m_installThread->Start())
        FinishInstallation(kRestorePointStop);
}

void CDriverPackageCtrl::OnInstallFinished(INT_PTR result)
{
    m_install.StopAnimation();
    // Covers both ShellExecuteW's error values and the 0 from StartInstaller for a file that
    // failed the second check.
    if (result <= 32)
    {
        // Not started: the file goes with its folder, and a new try downloads and checks it again.
        m_installer.reset();
        m_downloadedPath.clear();
        m_status.SetText(Text(L"IDS_ERROR_INSTALL").c_str());
        m_status.ShowWindow(SW_SHOW);
        m_install.ShowWindow(SW_HIDE);
        m_update.ShowWindow(SW_SHOW);
        if (m_page != nullptr)
            m_page->EnableRows();
        Layout();
        return;
    }
    m_name.SetText(Text(L"IDS_STATE_INSTALLING").c_str());
    m_devices.SetText(Text(L"IDS_STATE_INSTALLING_2").c_str());
    m_status.ShowWindow(SW_HIDE);
    m_install.ShowWindow(SW_HIDE);
    m_done.ShowWindow(SW_SHOW);
    // Shown but disabled until the one-shot timer set below fires.
    m_done.EnableWindow(false);
    wchar_t label[512];
    (void)swprintf(label, 512, L"%d: %ls", m_package.Id, m_package.Name.c_str());
    (void)TrackEvent(L"STATS", L"DRIVER_INSTALL", label, L"", L"", 0);
    (void)TrackEvent(L"STATS", L"MARKETING", L"DRIVER_INSTALLED", L"1", L"", 0);
    // Marks the package as awaiting its restart; OnRestartClicked takes this back with a null
    // pointer when the user skips.
    if (m_updater != nullptr)
        m_updater->SetPendingInstall(&m_package);
    SetTimer(kDoneTimer, 1);
    Layout();
}

void CDriverPackageCtrl::OnDoneClicked()
{
    // Done only appears after the installer was started, so the answer is by then "created" or "go
    // on", never "stop".
    FinishInstallation(m_restoreAnswer);
}

// Closes an attempt in one of three ways: "created" closes the restore point and marks the package
// done, "go on" only marks it done, and "stop" merely halts the Install animation, leaving the
// package as it was.
void CDriverPackageCtrl::FinishInstallation(int answer)
{
    m_done.StartAnimation(kDoneFrameMs, 0, 0);
    if (answer == kRestorePointCreated && m_sequence > 0)
    {
        if (m_seams.endRestorePoint)
            m_seams.endRestorePoint(m_sequence);
        else if (!EndRestorePoint(m_sequence))
            CrashHandlerTraceW(TraceLevel::kError, L"DU: restore point %lld was not closed", m_sequence);
        // Cleared so that the same restore point is not closed a second time.
        m_sequence = 0;
    }
    m_done.StopAnimation();
    if (answer == kRestorePointStop)
        m_install.StopAnimation();
    else
    {
        if (m_updater != nullptr)
            m_updater->SetDone(m_package.Id, true);
        m_package.Done = true;
        for (CZoCtrl_Button* button : {&m_install, &m_cancel, &m_update, &m_done})
            button->ShowWindow(SW_HIDE);
        m_restart.ShowWindow(SW_SHOW);
        m_name.SetText(Text(L"IDS_STATE_RESTART").c_str());
        m_devices.SetText(Text(L"IDS_STATE_RESTART_2").c_str());
    }
    Layout();
}

void CDriverPackageCtrl::OnRestartClicked()
{
    HWND top = ::GetAncestor(GetSafeHwnd(), GA_ROOT);
    if (top == nullptr)
        return;
    const int answer = ShowMessageBox(top, Text(L"IDS_MSG_RESTART").c_str(), Text(L"IDS_STATE_RESTART").c_str(),
                                      Text(L"IDS_BTN_RESTART").c_str(), Text(L"IDS_BTN_SKIP").c_str());
    // The restart itself is left to the top window, which gets a message. The second button skips
    // it and completes the row; any other answer changes nothing, so the Restart button stays for
    // later.
    if (answer == CZoMessageBox::kResultButton1)
    {
        (void)::PostMessageW(top, kRebootMessage, 1, 0);
        return;
    }
    if (answer != CZoMessageBox::kResultButton2)
        return;
    if (m_updater != nullptr)
        m_updater->SetPendingInstall(nullptr);
    if (m_page != nullptr)
        m_page->EnableRows();
    for (CZoCtrl_Button* button : {&m_update, &m_install, &m_cancel, &m_restart, &m_done})
        button->ShowWindow(SW_HIDE);
    m_status.ShowWindow(SW_HIDE);
    m_name.SetText(m_package.Name.c_str());
    m_devices.SetText(Text(L"IDS_COMPLETED").c_str());
    Layout();
}

void CDriverPackageCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    // Anything but a Ctrl double click on a row with an updater and a valid id is an ordinary
    // double click for the base class.
    if ((flags & MK_CONTROL) == 0 || m_updater == nullptr || m_package.Id < 0)
    {
        CZoCtrl_ListItemCtrl::OnLButtonDblClk(flags, point);
        return;
    }
    const bool allowed = m_seams.adminLinks ? m_seams.adminLinks()
                                            : ReadInstallCfgString(L"debug", L"AdminLinks", L"0") == KvString(L"1");
    // A setting other than "1" gives an empty address, which ends the handler in the same way as
    // an address that could not be made.
    const std::wstring url = allowed ? AdminPageUrl(m_updater->PackagesEndpoint(), m_package.Id) : L"";
    if (url.empty())
        return;
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        (void)ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace drivefresh
