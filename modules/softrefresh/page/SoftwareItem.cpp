// The item's flow: the download and its hash check, the installer's start
// and the wait for it, the confirmation and the message to the tray, each
// step's results read on the UI thread when the page ticks the item.
#include "modules/softrefresh/page/SoftwareItem.h"

#include "modules/common/software/AdminPage.h"
#include "modules/common/software/SoftwareProducts.h"
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwarePageRules.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/net/AddressLength.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/paths/ModulePaths.h"
#include "foundation/system/Elevation.h"
#include "foundation/system/ProcessRun.h"
#include "foundation/web/UrlPort.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "framework/tray/IpcLoader.h"
#include "framework/tray/ModuleMessage.h"
#include "framework/tray/TrayRequest.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/images/ZoImageCache.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>

namespace softrefresh
{
namespace
{
constexpr ULONGLONG kInstallTickMs = 1000;
constexpr ULONGLONG kConfirmTickMs = 200;
constexpr DWORD kWaitStepMs = 50;
constexpr int32_t kTrayTimeoutMs = 3000;
constexpr wchar_t kFolderPrefix[] = L"softrefresh-";
constexpr wchar_t kIpcLibrary[] = L"modules\\common\\Wirecall32.dll";

std::wstring ProgramFolder()
{
    const std::wstring program = GetProgramFilePath().GetString();
    const size_t slash = program.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true, kIdentifier).GetString();
}
} // namespace

CSoftwareItem::CSoftwareItem(software::CSoftwareProducts* products, const software::SoftwareUpdateEntry& entry,
                             const ProductRowSeams& seams)
    : m_products(products), m_update(entry), m_seams(seams), m_stateKey(L"IDS_STATUS_OLD")
{
    m_stateText = Text(m_stateKey.c_str());
    m_trayHeader = Text(L"IDS_TITLE");
    m_trayFormat = Text(L"IDS_TRAY_MSG");
    SettleIcon();
    if (IsInstalled())
        ShowInstalled();
}

CSoftwareItem::CSoftwareItem(software::CSoftwareProducts* products, const software::IgnoredSoftwareEntry& entry,
                             const ProductRowSeams& seams)
    : m_products(products), m_ignored(entry), m_seams(seams), m_alpha(kIgnoredAlpha),
      m_stateKey(L"IDS_STATUS_USERIGNORED")
{
    m_stateText = Text(m_stateKey.c_str());
    // An ignored program is not updated until the box is cleared.
    m_view.updateEnabled = false;
    m_view.ignored = true;
    SettleIcon();
}

CSoftwareItem::~CSoftwareItem()
{
    // The download polls its cancel flag, the install wait its own: the waits below are short.
    m_waitCancel = true;
    const bool installerRan = m_installThread != nullptr;
    m_fetch.Stop();
    m_installThread.reset();
    m_confirmThread.reset();
    // A checked installer that never ran goes with the item; one that ran stays where it was.
    if (!installerRan)
        DropDownload();
    m_download.Release();
}

void CSoftwareItem::SettleIcon()
{
    // Loaded once into the shared cache: a row bound to the item later only looks it up.
    const std::wstring& icon = m_update ? m_update->IconPath : m_ignored->IconPath;
    const DWORD attributes = icon.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(icon.c_str());
    const CZoImage* image = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                                ? GetCachedImageFile(CString(icon.c_str()))
                                : nullptr;
    if (image != nullptr && !image->IsEmpty())
        m_icon = icon;
}

ULONGLONG CSoftwareItem::Now()
{
    return GetTickCount64();
}

const std::wstring& CSoftwareItem::Name() const
{
    return m_update ? m_update->DisplayName : m_ignored->DisplayName;
}

const std::wstring& CSoftwareItem::Manufacturer() const
{
    return m_update ? m_update->Manufacturer : m_ignored->Manufacturer;
}

const std::wstring& CSoftwareItem::ShownVersion() const
{
    if (IsInstalled())
        return m_update->LatestVersion;
    return m_update ? m_update->InstalledVersion : m_ignored->InstalledVersion;
}

const std::wstring& CSoftwareItem::LatestVersion() const
{
    static const std::wstring none;
    return m_update ? m_update->LatestVersion : none;
}

ProductRowOrder CSoftwareItem::Order() const
{
    ProductRowOrder order;
    order.updateRow = IsUpdate();
    order.name = Name();
    order.installedVersion = m_update ? m_update->InstalledVersion : m_ignored->InstalledVersion;
    order.latestVersion = LatestVersion();
    order.state = m_stateText;
    return order;
}

void CSoftwareItem::SetState(const wchar_t* key)
{
    m_stateKey = key;
    m_stateText = Text(key);
}

void CSoftwareItem::Track(const wchar_t* action) const
{
    if (m_update)
        (void)TrackEvent(L"MODULES", action,
                         UsageLabel(m_update->LatestVersionId, m_update->DisplayName, m_update->Id).c_str(), KvString(),
                         KvString(), 0);
}

bool CSoftwareItem::Tick(ULONGLONG now)
{
    bool changed = false;
    const auto due = [now](ULONGLONG& when) { return TakeDueStep(when, now); };
    if (const CItemDownload::Step step = m_fetch.Tick(now); step != CItemDownload::Step::None)
    {
        OnDownloadStep(step == CItemDownload::Step::Ended);
        changed = true;
    }
    if (due(m_installDue))
    {
        OnInstallStep();
        changed = true;
    }
    if (due(m_doneOfferDue))
    {
        // The installer still runs after all this time: the user says when it is done.
        if (IsInstalling())
            OfferDone();
        changed = true;
    }
    if (due(m_confirmDue))
    {
        OnConfirmStep();
        changed = true;
    }
    return changed;
}

void CSoftwareItem::OnUpdate()
{
    if (!m_update || m_fetch.IsDownloading())
        return;
    DropDownload();
    m_failed = false;
    if (!m_fetch.Start([this](double* progress, std::atomic<bool>* cancel) { return Fetch(progress, cancel); }, Now()))
        return;
    m_view.updateShown = false;
    m_view.stateShown = false;
    m_view.cancelShown = true;
    m_view.cancelEnabled = true;
    m_view.progress = 0;
    m_view.progressShown = true;
}

bool CSoftwareItem::Fetch(double* progress, std::atomic<bool>* cancel)
{
    const std::wstring& url = m_update->DownloadUrl;
    // Without the service's hash nothing could be checked, so nothing is fetched.
    if (url.empty() || m_update->Hash.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU: No download of %s without its hash",
                           m_update->DisplayName.c_str());
        return false;
    }
    // A folder of its own, held with its file from the download to the start: what runs is what was checked.
    if (!m_download.Prepare(m_seams.temporaryFolder.empty() ? DownloadTemporaryFolder() : m_seams.temporaryFolder,
                            kFolderPrefix, InstallerFileName(url)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU: No download folder for %s", m_update->DisplayName.c_str());
        return false;
    }
    INTERNET_PORT port = 0;
    const CString address = SplitUrlPort(CString(url.c_str()), port);
    CZoHTTPComunicator http;
    http.SetProgressTarget(progress);
    // The service names no size for an update: the stated cap bounds it.
    const bool downloaded = m_download.Fetch(http, address, port, kMaxDownloadBytes, cancel) && !*cancel;
    if (downloaded)
    {
        if (m_download.Check(m_update->Hash))
        {
            m_downloadedPath = m_download.Path();
            return true;
        }
        (void)TrackEvent(L"CRASH", L"DOWNLOAD_ERROR_HASHINVALID", url.c_str(), KvString(), KvString(), 0);
        CrashHandlerTraceW(TraceLevel::kError, L"SU: Hash Error in %s (%s)", m_update->DisplayName.c_str(),
                           m_update->Hash.c_str());
    }
    else
    {
        // A cancelled transfer delivered nothing either: it shows as a failed download, without the CRASH event.
        CrashHandlerTraceW(TraceLevel::kError, L"SU: Error downloading %s (%s)", m_update->DisplayName.c_str(),
                           url.c_str());
        if (!*cancel)
            (void)TrackEvent(L"CRASH", L"DOWNLOAD_ERROR", url.c_str(), KvString(), KvString(), 0);
    }
    m_download.Discard();
    return false;
}

void CSoftwareItem::DropDownload()
{
    m_download.Discard();
    m_downloadedPath.clear();
}

void CSoftwareItem::OnCancel()
{
    // The worker sees the flag within its next read; the download step finishes once it has ended.
    if (m_fetch.Cancel())
        m_view.cancelEnabled = false;
}

void CSoftwareItem::OnDownloadStep(bool ended)
{
    if (!ended)
    {
        if (!m_fetch.IsCancelled())
            m_view.progress = std::min(std::ceil(m_fetch.Progress()), 100.0);
        return;
    }
    // The worker has ended: its results are the item's now.
    m_failed = !m_fetch.Got();
    m_view.cancelShown = false;
    m_view.progressShown = false;
    m_view.stateShown = true;
    if (!m_downloadedPath.empty())
    {
        SetState(L"IDS_STATE_DOWNLOADED");
        m_view.installEnabled = true;
        m_view.installShown = true;
    }
    else
    {
        if (m_failed)
        {
            SetState(L"IDS_ERROR_DOWNLOAD");
            Track(L"SOFTWARE_DOWNLOAD_ERROR_VERSIONID");
        }
        m_view.updateShown = true;
    }
}

void CSoftwareItem::OnInstall()
{
    // Only a file still held since its check runs: one let go may have been changed since.
    if (m_fetch.IsCancelled() || m_failed || m_downloadedPath.empty() || !m_download.IsChecked() || IsInstalling())
        return;
    m_view.installEnabled = false;
    m_view.installTurning = true;
    m_waitCancel = false;
    m_installOutcome = static_cast<int>(InstallOutcome::None);
    if (!m_installThread)
        m_installThread = std::make_unique<WorkerThread>(&CSoftwareItem::InstallThread, this, CrashHandlerThreadFilter,
                                                         "CSoftwareItem::InstallThread");
    if (!m_installThread->Start())
    {
        m_view.installTurning = false;
        m_view.installEnabled = true;
        return;
    }
    Track(L"SOFTWARE_INSTALL");
    m_installDue = Now() + kInstallTickMs;
    m_doneOfferDue = Now() + std::max<ULONGLONG>(m_seams.doneOfferMs, 1);
    SetState(L"IDS_STATE_INSTALLING");
}

DWORD __cdecl CSoftwareItem::InstallThread(ThreadParam* parameter)
{
    static_cast<CSoftwareItem*>(parameter)->Install();
    return 0;
}

bool CSoftwareItem::StartInstaller(const std::wstring& path)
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
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) >
           32;
}

void CSoftwareItem::Install()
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
    if (confirmed && !SendTrayMessage())
        CrashHandlerTraceW(TraceLevel::kInfo, L"SU: the tray was not told of %s", m_update->DisplayName.c_str());
    m_installOutcome = static_cast<int>(confirmed ? InstallOutcome::Succeeded : InstallOutcome::NotConfirmed);
}

bool CSoftwareItem::SendTrayMessage()
{
    ModuleMessage message;
    message.identifier = kIdentifier;
    message.requestType = ModuleRequest::kMessage;
    message.text.header = m_trayHeader;
    std::wstring text = m_trayFormat;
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
    uint32_t answerBytes = 0;
    return client->Send(GetServiceChannelName().GetString(), bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                        &answerBytes, kTrayTimeoutMs);
}

void CSoftwareItem::OnInstallStep()
{
    if (IsInstalling())
    {
        m_installDue = Now() + kInstallTickMs;
        return;
    }
    // Done was pressed: its worker answers.
    if (m_waitCancel)
        return;
    m_doneOfferDue = 0;
    switch (static_cast<InstallOutcome>(m_installOutcome.load()))
    {
    case InstallOutcome::Succeeded:
        ShowInstalled();
        Track(L"SOFTWARE_INSTALL_SUCCESS_YES");
        break;
    case InstallOutcome::NotStarted:
        // The file was let go: a new try downloads and checks it again.
        m_view.installTurning = false;
        m_view.installShown = false;
        DropDownload();
        SetState(L"IDS_ERROR_INSTALL");
        m_view.updateShown = true;
        break;
    default:
        OfferDone();
        break;
    }
}

void CSoftwareItem::ShowInstalled()
{
    m_update->Installed = true;
    SetState(L"IDS_STATE_INSTALLED");
    m_view.installTurning = false;
    m_view.stateShown = true;
    m_view.updateShown = false;
    m_view.installShown = false;
    m_view.cancelShown = false;
    m_view.doneShown = false;
}

void CSoftwareItem::OfferDone()
{
    m_view.installEnabled = true;
    m_view.installTurning = false;
    m_view.installShown = false;
    m_view.doneShown = true;
    m_view.doneEnabled = true;
}

void CSoftwareItem::OnDone()
{
    if (!m_update || (m_confirmThread && m_confirmThread->IsRunning()))
        return;
    // The wait for the installer ends at once; the installer itself runs on.
    m_waitCancel = true;
    m_installDue = 0;
    m_doneOfferDue = 0;
    m_view.doneEnabled = false;
    m_doneOutcome = static_cast<int>(InstallOutcome::None);
    if (!m_confirmThread)
        m_confirmThread = std::make_unique<WorkerThread>(&CSoftwareItem::ConfirmThread, this, CrashHandlerThreadFilter,
                                                         "CSoftwareItem::ConfirmThread");
    if (!m_confirmThread->Start())
    {
        m_view.doneEnabled = true;
        return;
    }
    m_confirmDue = Now() + kConfirmTickMs;
}

DWORD __cdecl CSoftwareItem::ConfirmThread(ThreadParam* parameter)
{
    static_cast<CSoftwareItem*>(parameter)->ConfirmAfterDone();
    return 0;
}

void CSoftwareItem::ConfirmAfterDone()
{
    // The install worker returns within a step of the wait once told to.
    while (IsInstalling() && !m_fetch.IsCancelled())
        Sleep(kWaitStepMs);
    const bool confirmed = m_products != nullptr &&
                           m_products->ConfirmInstalledUpdate(*m_update) == software::InstallConfirmation::Succeeded;
    m_doneOutcome = static_cast<int>(confirmed ? InstallOutcome::Succeeded : InstallOutcome::NotConfirmed);
}

void CSoftwareItem::OnConfirmStep()
{
    if (m_confirmThread && m_confirmThread->IsRunning())
    {
        m_confirmDue = Now() + kConfirmTickMs;
        return;
    }
    m_view.doneShown = false;
    if (static_cast<InstallOutcome>(m_doneOutcome.load()) == InstallOutcome::Succeeded)
    {
        ShowInstalled();
        Track(L"SOFTWARE_INSTALL_SUCCESS_YES");
    }
    else
    {
        SetState(L"IDS_ERROR_INSTALL");
        Track(L"SOFTWARE_INSTALL_SUCCESS_NO");
        m_view.installTurning = false;
        m_view.installShown = false;
        // A new try downloads and checks the installer again.
        DropDownload();
        m_view.updateShown = true;
    }
}

void CSoftwareItem::OnIgnore(bool ignored)
{
    if (m_products == nullptr)
        return;
    m_view.ignored = ignored;
    const std::wstring& key = m_update ? m_update->ProductKey : m_ignored->ProductKey;
    if (ignored)
    {
        m_alpha = kIgnoredAlpha;
        m_products->SetUserIgnore(key);
        SetState(L"IDS_STATUS_USERIGNORED");
    }
    else
    {
        m_alpha = 1.0f;
        m_products->ClearUserIgnore(key);
        SetState(m_ignored ? L"IDS_STATUS_ACTIVE" : L"IDS_STATUS_OLD");
    }
    if (m_update)
        m_view.updateEnabled = !ignored;
}

void CSoftwareItem::OpenAdminPage() const
{
    if (!m_update)
        return;
    const std::wstring target = m_seams.adminTarget
                                    ? m_seams.adminTarget()
                                    : std::wstring(ReadInstallCfgString(L"web", L"AdminTarget").GetString());
    const std::wstring url = software::AdminEditUrl(target, m_update->Id);
    if (url.empty() || !IsHandableAddressLength(url))
        return;
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        (void)ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace softrefresh
