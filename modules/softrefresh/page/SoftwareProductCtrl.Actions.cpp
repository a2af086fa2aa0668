// The product row's work: the download and its hash check, the installer's
// start and the wait for it, the confirmation and the message to the tray.
#include "modules/softrefresh/page/SoftwareProductCtrl.h"

#include "modules/common/software/AdminPage.h"
#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "modules/common/download/CheckedDownload.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/web/UrlPort.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "framework/tray/IpcLoader.h"
#include "framework/tray/ModuleMessage.h"
#include "framework/tray/TrayRequest.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

namespace softrefresh
{
namespace
{
constexpr UINT kDownloadTickMs = 500;
constexpr UINT kInstallTickMs = 1000;
constexpr UINT kConfirmTickMs = 200;
constexpr UINT kInstallFrameMs = 50;
constexpr DWORD kWaitStepMs = 50;
constexpr int32_t kTrayTimeoutMs = 3000;
constexpr wchar_t kFolderPrefix[] = L"softrefresh-";
constexpr wchar_t kIpcLibrary[] = L"modules\\common\\Wirecall32.dll";

// Keeps the trailing backslash so that a relative path can be appended directly: a program at
// C:\App\Tray.exe gives C:\App\. A path without a backslash gives an empty string.
std::wstring ProgramFolder()
{
    const std::wstring program = GetProgramFilePath().GetString();
    const size_t slash = program.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}
} // namespace

// The workers run on this object's members, so both flags are raised before the first reset and
// the workers go before the download and the window. m_cancelRequested also ends the waiting loop
// in ConfirmAfterDone.
CSoftwareProductCtrl::~CSoftwareProductCtrl()
{
    // The download polls its cancel flag, the install wait its own: the waits below are short.
    m_cancelRequested = true;
    m_waitCancel = true;
    // Taken before the resets, which null the pointer this test depends on.
    const bool installerRan = m_installThread != nullptr;
    m_downloadThread.reset();
    m_installThread.reset();
    m_confirmThread.reset();
    // A checked installer that never ran goes with the row; one that ran stays where it was.
    if (!installerRan)
        DropDownload();
    m_download.Release();
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSoftwareProductCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The high word carries the notification code and the low word the child's id. Only clicks are
    // handled here; any other notification from the same buttons goes to the base class.
    if (HIWORD(wParam) != CZoCtrl_Button::kNotifyClick)
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    switch (LOWORD(wParam))
    {
    case kUpdateId:
        OnUpdate();
        return TRUE;
    case kInstallId:
        OnInstall();
        return TRUE;
    case kCancelId:
        OnCancel();
        return TRUE;
    case kDoneId:
        OnDone();
        return TRUE;
    case kIgnoreId:
        OnIgnore();
        return TRUE;
    default:
        return CZoCtrl_ListItemCtrl::OnCommand(wParam, lParam);
    }
}

void CSoftwareProductCtrl::Track(const wchar_t* action) const
{
    if (m_update)
        (void)TrackEvent(L"MODULES", action,
                         UsageLabel(m_update->LatestVersionId, m_update->DisplayName, m_update->Id).c_str(), KvString(),
                         KvString(), 0);
}

// Starts a download, or a new try after a failed one. The shared fields are reset before the
// thread starts, so nothing the worker writes can be overwritten here. From then on
// OnDownloadTimer follows the worker.
void CSoftwareProductCtrl::OnUpdate()
{
    // Both tests are needed: Download lowers m_downloading just before its thread returns, so a
    // quick click can find the flag down while the thread still runs.
    if (!m_update || m_downloading || (m_downloadThread && m_downloadThread->IsRunning()))
        return;
    DropDownload();
    // Raised here and not by the worker, or a timer tick that came before a slow thread began
    // would take the download for finished.
    m_downloading = true;
    m_cancelRequested = false;
    m_failed = false;
    m_progress = 0;
    if (!m_downloadThread)
        m_downloadThread =
            std::make_unique<WorkerThread>(&CSoftwareProductCtrl::DownloadThread, this, CrashHandlerThreadFilter,
                                           "CSoftwareProductCtrl::DownloadThread");
    // The flag has to come down again, or each later click would return at the top. No control has
    // changed yet, so the row still offers Update.
    if (!m_downloadThread->Start())
    {
        m_downloading = false;
        return;
    }
    SetTimer(kDownloadTimer, kDownloadTickMs);
    m_updateButton.ShowWindow(SW_HIDE);
    m_state.ShowWindow(SW_HIDE);
    m_cancel.ShowWindow(SW_SHOW);
    m_cancel.EnableWindow(true);
    m_progressBar.SetPos(0, false, false);
    m_progressBar.ShowWindow(SW_SHOW);
    Layout();
}

DWORD __cdecl CSoftwareProductCtrl::DownloadThread(ThreadParam* parameter)
{
    static_cast<CSoftwareProductCtrl*>(parameter)->Download();
    return 0;
}

// Runs on the worker thread and touches no window. It answers through two fields: m_downloadedPath
// is set only after the hash check has passed, and m_failed on the other ways out.
void CSoftwareProductCtrl::Download()
{
    // The guard's destructor runs on every return, so no way out leaves the row downloading for
    // good. Declared first, it is destroyed last, after http, which reports into m_progress.
    // m_downloading goes down as the final step, because that tells OnDownloadTimer that the other
    // fields are settled.
    struct End
    {
        CSoftwareProductCtrl& row;
        ~End()
        {
            row.m_progress = 100;
            row.m_downloading = false;
        }
    } end{*this};
    const std::wstring& url = m_update->DownloadUrl;
    // Without the service's hash nothing could be checked, so nothing is fetched.
    if (url.empty() || m_update->Hash.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU: No download of %s without its hash",
                           m_update->DisplayName.c_str());
        m_failed = true;
        return;
    }
    // A folder of its own, held with its file from the download to the start: what runs is what was checked.
    if (!m_download.Prepare(m_seams.temporaryFolder.empty() ? DownloadTemporaryFolder() : m_seams.temporaryFolder,
                            kFolderPrefix, InstallerFileName(url)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU: No download folder for %s", m_update->DisplayName.c_str());
        m_failed = true;
        return;
    }
    INTERNET_PORT port = 0;
    const CString address = SplitUrlPort(CString(url.c_str()), port);
    CZoHTTPComunicator http;
    http.SetProgressTarget(&m_progress);
    // The service names no size for an update: the stated cap bounds it.
    const bool downloaded =
        m_download.Fetch(http, address, port, kMaxDownloadBytes, &m_cancelRequested) && !m_cancelRequested;
    // The cancel flag was read once more after Fetch, so a cancel that came with the last bytes
    // still counts and the file is discarded.
    if (downloaded)
    {
        if (m_download.Check(m_update->Hash))
        {
            // This early return skips the Discard at the end, so the checked file stays held until
            // OnInstall needs it.
            m_downloadedPath = m_download.Path();
            return;
        }
        m_failed = true;
        (void)TrackEvent(L"CRASH", L"DOWNLOAD_ERROR_HASHINVALID", url.c_str(), KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"SU: Hash Error in %s (%s)", m_update->DisplayName.c_str(),
                           m_update->Hash.c_str());
    }
    else
    {
        // A cancelled transfer delivered nothing either: it shows as a failed download, without the CRASH event.
        m_failed = true;
        CrashHandlerTraceW(TraceLevel::kError, L"SU: Error downloading %s (%s)", m_update->DisplayName.c_str(),
                           url.c_str());
        if (!m_cancelRequested)
            (void)TrackEvent(L"CRASH", L"DOWNLOAD_ERROR", url.c_str(), KvString(), KvString(), 0);
    }
    m_download.Discard();
}

// File and path have to go together, because OnDownloadTimer and OnInstall read a non-empty
// m_downloadedPath as an installer that is ready.
void CSoftwareProductCtrl::DropDownload()
{
    m_download.Discard();
    m_downloadedPath.clear();
}

void CSoftwareProductCtrl::OnCancel()
{
    // The worker sees the flag within its next read; timer 1 finishes once it has ended.
    if (!m_downloading)
        return;
    // This only asks for the end. m_downloading stays up until the worker has left, and the
    // disabled button shows that the click was taken.
    m_cancelRequested = true;
    m_cancel.EnableWindow(false);
}

void CSoftwareProductCtrl::OnTimer(UINT_PTR id)
{
    switch (id)
    {
    case kDownloadTimer:
        OnDownloadTimer();
        return;
    case kInstallTimer:
        OnInstallTimer();
        return;
    case kDoneOfferTimer:
        KillTimer(kDoneOfferTimer);
        // The installer still runs after all this time: the user says when it is done.
        if (IsInstalling())
            OfferDone();
        return;
    case kConfirmTimer:
        OnConfirmTimer();
        return;
    default:
        CZoCtrl_ListItemCtrl::OnTimer(id);
    }
}

// Each tick stops the timer and sets it again only while the worker runs, so the finishing part
// below happens once per download.
void CSoftwareProductCtrl::OnDownloadTimer()
{
    KillTimer(kDownloadTimer);
    if (m_downloading)
    {
        // After a cancel the bar stays where it was. Otherwise the progress is rounded up and held
        // to 100, so 41.2 shows as 42.
        if (!m_cancelRequested)
            m_progressBar.SetPos(std::min(std::ceil(static_cast<double>(m_progress)), 100.0), true, false);
        SetTimer(kDownloadTimer, kDownloadTickMs);
        return;
    }
    // The worker has ended: its results are the row's now.
    m_cancel.ShowWindow(SW_HIDE);
    m_progressBar.ShowWindow(SW_HIDE);
    m_state.ShowWindow(SW_SHOW);
    if (!m_downloadedPath.empty())
    {
        SetState(L"IDS_STATE_DOWNLOADED");
        m_install.EnableWindow(true);
        m_install.ShowWindow(SW_SHOW);
    }
    else
    {
        if (m_failed)
        {
            SetState(L"IDS_ERROR_DOWNLOAD");
            Track(L"SOFTWARE_DOWNLOAD_ERROR_VERSIONID");
        }
        // Update comes back as the way to try again; OnUpdate then clears the flags and drops
        // whatever is left.
        m_updateButton.ShowWindow(SW_SHOW);
    }
    Layout();
}

// Starts the install worker and two timers that watch it. One looks every second whether the
// worker has ended; the other offers the Done button if it still runs after m_seams.doneOfferMs.
void CSoftwareProductCtrl::OnInstall()
{
    // Only a file still held since its check runs: one let go may have been changed since.
    if (m_cancelRequested || m_failed || m_downloadedPath.empty() || !m_download.IsChecked() || IsInstalling())
        return;
    m_install.EnableWindow(false);
    m_install.StartAnimation(kInstallFrameMs, 0, 0);
    // Both fields are reset before the thread starts, as the worker reads the first and writes the
    // second. If None is still there at the end, OnInstallTimer offers Done.
    m_waitCancel = false;
    m_installOutcome = static_cast<int>(InstallOutcome::None);
    if (!m_installThread)
        m_installThread =
            std::make_unique<WorkerThread>(&CSoftwareProductCtrl::InstallThread, this, CrashHandlerThreadFilter,
                                           "CSoftwareProductCtrl::InstallThread");
    // Only the button has changed so far, so putting it back is enough: the checked file is still
    // held and the user can press Install again.
    if (!m_installThread->Start())
    {
        m_install.StopAnimation();
        m_install.EnableWindow(true);
        return;
    }
    Track(L"SOFTWARE_INSTALL");
    SetTimer(kInstallTimer, kInstallTickMs);
    SetTimer(kDoneOfferTimer, m_seams.doneOfferMs);
    SetState(L"IDS_STATE_INSTALLING");
    Layout();
}

DWORD __cdecl CSoftwareProductCtrl::InstallThread(ThreadParam* parameter)
{
    static_cast<CSoftwareProductCtrl*>(parameter)->Install();
    return 0;
}

// Runs on the install worker. When this process is elevated, setup.exe starts as the desktop's
// user while setup.msi goes to msiexec with this process's own token. When it is not elevated,
// both start as they are. The fallback to the shell below is open only to starts that were not
// meant for the desktop's user.
bool CSoftwareProductCtrl::StartInstaller(const std::wstring& path)
{
    const InstallCommand command = MakeInstallCommand(path);
    // An installer runs as the desktop's user, never elevated by us; a package through msiexec as we are.
    const bool elevated = m_seams.elevated ? m_seams.elevated() : IsRunningAsAdmin();
    const bool asDesktop = !command.package && elevated;
    if (RunCommandLine(KvString(command.commandLine.c_str()), 0, KvString(), false, &m_waitCancel, asDesktop, nullptr))
        return true;
    if (asDesktop)
    {
        // The shell's fallback would start it elevated: nothing runs.
        CrashHandlerTraceW(TraceLevel::kError, L"SU: %s not started: no desktop user to start it as", path.c_str());
        return false;
    }
    if (m_seams.shellOpen)
        return m_seams.shellOpen(path);
    // ShellExecuteW reports success as a value above 32, which is no real handle, hence the cast
    // to an integer. It does not wait for the installer, so Install goes on to the confirmation at
    // once and may well end by offering Done.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
}

// Runs on the install worker and reports through m_installOutcome, which OnInstallTimer reads once
// the thread has ended. Succeeded closes the row's work, NotStarted leads back to a new download,
// and NotConfirmed leaves the verdict to the user.
void CSoftwareProductCtrl::Install()
{
    if (!m_update || m_downloadedPath.empty())
        return;
    // Asked again just before the start: the file held since its check, at its place, with its hash.
    const bool started = m_download.StillChecked() && StartInstaller(m_downloadedPath);
    if (!started)
    {
        m_installOutcome = static_cast<int>(InstallOutcome::NotStarted);
        return;
    }
    // Done was pressed meanwhile: its own worker judges.
    if (m_waitCancel || m_products == nullptr)
        return;
    const bool confirmed = m_products->ConfirmInstalledUpdate(*m_update) == software::InstallConfirmation::Succeeded;
    // The confirmation alone decides the outcome. A tray message that could not be sent is logged
    // and changes nothing, since the update is installed either way.
    if (confirmed && !SendTrayMessage())
        CrashHandlerTraceW(TraceLevel::kInfo, L"SU: the tray was not told of %s", m_update->DisplayName.c_str());
    m_installOutcome = static_cast<int>(confirmed ? InstallOutcome::Succeeded : InstallOutcome::NotConfirmed);
}

bool CSoftwareProductCtrl::SendTrayMessage()
{
    ModuleMessage message;
    message.identifier = kIdentifier;
    message.requestType = ModuleRequest::kMessage;
    message.text.header = m_trayHeader;
    std::wstring text = m_trayFormat;
    // The text is searched, not used as a format string, so other percent signs in a translation
    // do no harm. Only the first %s is replaced, and a text without one is sent as it is.
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, m_update->DisplayName);
    message.text.message = text;
    const std::string bytes = TrayRequest::EncodeRequest(message);
    if (m_seams.sendToTray)
        return m_seams.sendToTray(bytes);
    IpcLoader loader(KvOSAL::KvPath((ProgramFolder() + kIpcLibrary).c_str()));
    IWirecallClient* client = loader.CreateClient();
    if (client == nullptr)
        return false;
    // No answer is wanted, hence the null buffer with size 0. The call has a timeout of three
    // seconds, which the install worker can spend without stalling the window.
    uint32_t answerBytes = 0;
    return client->Send(GetServiceChannelName().GetString(), bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                        &answerBytes, kTrayTimeoutMs);
}

// Polls in the same way as OnDownloadTimer, setting itself again only while the worker runs. It
// then turns the worker's outcome into buttons and texts, which must happen here on the window's
// thread.
void CSoftwareProductCtrl::OnInstallTimer()
{
    KillTimer(kInstallTimer);
    if (IsInstalling())
    {
        SetTimer(kInstallTimer, kInstallTickMs);
        return;
    }
    // Done was pressed: its worker answers.
    if (m_waitCancel)
        return;
    KillTimer(kDoneOfferTimer);
    // The thread has ended, so the outcome no longer changes. NotConfirmed and an untouched None
    // both reach the default, where the user is asked to press Done.
    switch (static_cast<InstallOutcome>(m_installOutcome.load()))
    {
    case InstallOutcome::Succeeded:
        ShowInstalled();
        Track(L"SOFTWARE_INSTALL_SUCCESS_YES");
        break;
    case InstallOutcome::NotStarted:
        // The file was let go: a new try downloads and checks it again.
        m_install.StopAnimation();
        m_install.ShowWindow(SW_HIDE);
        DropDownload();
        SetState(L"IDS_ERROR_INSTALL");
        m_updateButton.ShowWindow(SW_SHOW);
        break;
    default:
        OfferDone();
        break;
    }
    Layout();
}

// The shared end of both ways to success: the install worker's own confirmation and the one after
// Done. It writes to m_update without a test, so callers must have an update.
void CSoftwareProductCtrl::ShowInstalled()
{
    m_update->Installed = true;
    SetState(L"IDS_STATE_INSTALLED");
    m_install.StopAnimation();
    for (CZoCtrl_Button* button : {&m_updateButton, &m_install, &m_cancel, &m_done})
        button->ShowWindow(SW_HIDE);
}

// Reached while the installer still runs, from the offer timer, or after it, when the result could
// not be confirmed. In the first case the install timer goes on, so the worker may still report
// success before the user presses Done.
void CSoftwareProductCtrl::OfferDone()
{
    m_install.EnableWindow(true);
    m_install.StopAnimation();
    m_install.ShowWindow(SW_HIDE);
    m_done.ShowWindow(SW_SHOW);
    m_done.EnableWindow(true);
    Layout();
}

// Passes the verdict from the install worker to a confirm worker. With m_waitCancel raised,
// Install leaves after a successful start without writing an outcome and OnInstallTimer stays out
// of it, so one side alone updates the row.
void CSoftwareProductCtrl::OnDone()
{
    if (!m_update || (m_confirmThread && m_confirmThread->IsRunning()))
        return;
    // The wait for the installer ends at once; the installer itself runs on.
    m_waitCancel = true;
    KillTimer(kInstallTimer);
    KillTimer(kDoneOfferTimer);
    m_done.EnableWindow(false);
    m_doneOutcome = static_cast<int>(InstallOutcome::None);
    if (!m_confirmThread)
        m_confirmThread =
            std::make_unique<WorkerThread>(&CSoftwareProductCtrl::ConfirmThread, this, CrashHandlerThreadFilter,
                                           "CSoftwareProductCtrl::ConfirmThread");
    // The install timers are already stopped, so Done has to be enabled again: nothing else would
    // bring this row to an end.
    if (!m_confirmThread->Start())
    {
        m_done.EnableWindow(true);
        return;
    }
    SetTimer(kConfirmTimer, kConfirmTickMs);
}

DWORD __cdecl CSoftwareProductCtrl::ConfirmThread(ThreadParam* parameter)
{
    static_cast<CSoftwareProductCtrl*>(parameter)->ConfirmAfterDone();
    return 0;
}

// Waits for the install worker first, so that the two do not ask m_products for a confirmation at
// the same time. m_cancelRequested breaks the wait when the row is being destroyed. Without
// m_products the answer counts as not confirmed.
void CSoftwareProductCtrl::ConfirmAfterDone()
{
    // The install worker returns within a step of the wait once told to.
    while (IsInstalling() && !m_cancelRequested)
        Sleep(kWaitStepMs);
    const bool confirmed = m_products != nullptr &&
                           m_products->ConfirmInstalledUpdate(*m_update) == software::InstallConfirmation::Succeeded;
    m_doneOutcome = static_cast<int>(confirmed ? InstallOutcome::Succeeded : InstallOutcome::NotConfirmed);
}

// Here a missing confirmation is an error, unlike in OnInstallTimer, where it leads to the Done
// button: the user has already said that the installer is finished.
void CSoftwareProductCtrl::OnConfirmTimer()
{
    KillTimer(kConfirmTimer);
    if (m_confirmThread && m_confirmThread->IsRunning())
    {
        SetTimer(kConfirmTimer, kConfirmTickMs);
        return;
    }
    m_done.ShowWindow(SW_HIDE);
    if (static_cast<InstallOutcome>(m_doneOutcome.load()) == InstallOutcome::Succeeded)
    {
        ShowInstalled();
        Track(L"SOFTWARE_INSTALL_SUCCESS_YES");
    }
    else
    {
        SetState(L"IDS_ERROR_INSTALL");
        Track(L"SOFTWARE_INSTALL_SUCCESS_NO");
        m_install.StopAnimation();
        m_install.ShowWindow(SW_HIDE);
        // A new try downloads and checks the installer again.
        DropDownload();
        m_updateButton.ShowWindow(SW_SHOW);
    }
    Layout();
}

// A double-click with Ctrl held opens the product's admin page, if the row has an update. Other
// double-clicks go to the base class.
void CSoftwareProductCtrl::OnLButtonDblClk(UINT flags, CPoint point)
{
    if ((flags & MK_CONTROL) == 0 || !m_update)
    {
        CZoCtrl_ListItemCtrl::OnLButtonDblClk(flags, point);
        return;
    }
    const std::wstring target = m_seams.adminTarget
                                    ? m_seams.adminTarget()
                                    : std::wstring(ReadInstallCfgString(L"web", L"AdminTarget").GetString());
    const std::wstring url = software::AdminEditUrl(target, m_update->Id);
    // An empty address means there is no page to open, and the click ends without a message.
    if (url.empty())
        return;
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        (void)ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace softrefresh
