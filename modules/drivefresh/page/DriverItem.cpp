// The package item's flow: the download and its check, the installation
// behind a restore point, and the restart question, each worker's outcome
// read on the UI thread when the page ticks the item.
#include "modules/drivefresh/page/DriverItem.h"

#include "modules/drivefresh/engine/DriverDownload.h"
#include "modules/drivefresh/engine/DriverUpdater.h"
#include "modules/drivefresh/page/DriverPageRules.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/net/AddressLength.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/FileVersionInfo.h"
#include "foundation/system/ProcessSearch.h"
#include "foundation/system/RestorePoint.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "framework/gui/Messages.h"
#include "framework/gui/RestorePointQuestion.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "toolkit/controls/ZoMessageBox.h"
#include "toolkit/images/ZoImageCache.h"

#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace drivefresh
{
namespace
{
constexpr ULONGLONG kInstallStepRetryMs = 20;
constexpr ULONGLONG kDoneDelayMs = 1;
constexpr DWORD kPollMs = 100;
constexpr int kPolls = 101;
constexpr double kMegabyte = 1048576.0;
constexpr float kDimmed = 0.5f;
constexpr wchar_t kFolderPrefix[] = L"drivefresh-";

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Text(const wchar_t* key)
{
    return LoadLocalizedString(key, true, L"Drivefresh").GetString();
}

ULONGLONG Now()
{
    return GetTickCount64();
}
} // namespace

CDriverItem::CDriverItem(CDriverUpdater* updater, DriverPackageRecord package, IDriverRowsPage* page,
                         const DriverRowSeams& seams)
    : m_updater(updater), m_package(std::move(package)), m_page(page), m_seams(seams)
{
    m_view.name = m_package.Name;
    m_view.statusText = Text(L"IDS_STATUS_OLD");
    m_view.devices = DeviceText();
    if (m_package.Devices.size() > 1)
        for (const DriverDeviceRecord& device : m_package.Devices)
            m_allDevices += (m_allDevices.empty() ? L"" : L",\n") + device.Name;
    // Loaded once into the shared cache: a row bound to the item later only looks it up.
    const DWORD attributes =
        m_package.IconPath.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_package.IconPath.c_str());
    const CZoImage* image = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0
                                ? GetCachedImageFile(CString(m_package.IconPath.c_str()))
                                : nullptr;
    if (image != nullptr && !image->IsEmpty())
        m_icon = m_package.IconPath;
    if (IsIgnored())
    {
        m_view.ignoreChecked = true;
        SetChildrenEnabled(false);
        m_view.ignore.enabled = true;
        m_view.opacity = kDimmed;
    }
}

CDriverItem::~CDriverItem()
{
    // Both workers poll these flags every 100 ms at most, so the waits below are short.
    m_stop = true;
    m_fetch.Stop();
    m_installThread.reset();
}

bool CDriverItem::IsIgnored() const
{
    return m_updater != nullptr && m_updater->IsIgnored(m_package.Id);
}

std::wstring CDriverItem::DeviceText() const
{
    if (m_package.Devices.empty())
        return L"";
    std::wstring text = Text(L"IDS_DEVICE");
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, m_package.Devices.front().Name);
    if (m_package.Devices.size() > 1)
        text += L"...";
    return text;
}

DriverRowOrder CDriverItem::Order() const
{
    DriverRowOrder order;
    order.hasPackage = m_package.Id >= 0;
    if (order.hasPackage)
    {
        order.name = m_package.Name;
        order.deviceClass = m_package.Class;
        order.ignored = IsIgnored();
    }
    return order;
}

void CDriverItem::SetChildrenEnabled(bool enabled)
{
    for (Part* part : {&m_view.update, &m_view.install, &m_view.cancel, &m_view.restart, &m_view.done, &m_view.ignore})
        part->enabled = enabled;
}

void CDriverItem::Disable()
{
    if (IsIgnored())
        return;
    SetChildrenEnabled(false);
    m_view.opacity = kDimmed;
}

void CDriverItem::Enable()
{
    if (IsIgnored())
        return;
    SetChildrenEnabled(true);
    m_view.opacity = 1.0f;
}

void CDriverItem::OnIgnoreClicked()
{
    if (m_updater == nullptr)
        return;
    // The state file is saved with the page's other changes, not per click.
    const bool ignored = IsIgnored();
    if (ignored)
        m_updater->RemoveFromIgnoreList(m_package.Id);
    else
        m_updater->AddToIgnoreList(m_package.Id);
    SetChildrenEnabled(ignored);
    // The box itself stays usable, or the package could never be taken back.
    m_view.ignore.enabled = true;
    m_view.ignoreChecked = !ignored;
    m_view.opacity = ignored ? 1.0f : kDimmed;
}

bool CDriverItem::Tick(ULONGLONG now, HWND owner)
{
    bool changed = false;
    const auto due = [now](ULONGLONG& when) { return TakeDueStep(when, now); };
    if (const CItemDownload::Step step = m_fetch.Tick(now); step != CItemDownload::Step::None)
    {
        OnDownloadTick(step == CItemDownload::Step::Ended);
        changed = true;
    }
    if (due(m_doneDue))
    {
        m_view.done.enabled = true;
        changed = true;
    }
    if (due(m_installStepDue))
    {
        StartInstallStep();
        changed = true;
    }
    if (m_askRestorePoint.exchange(false))
    {
        OnAskRestorePoint(owner);
        changed = true;
    }
    if (m_installEnded.exchange(false))
    {
        OnInstallFinished(m_installResult);
        changed = true;
    }
    return changed;
}

void CDriverItem::OnUpdateClicked()
{
    if (m_fetch.IsDownloading())
        return;
    m_failed = false;
    m_downloadedPath.clear();
    m_installer.reset();
    if (!m_fetch.Start([this](double* progress, std::atomic<bool>* cancel) { return Fetch(progress, cancel); }, Now()))
        return;
    m_view.update.shown = false;
    m_view.status.shown = false;
    m_view.ignore.shown = false;
    m_view.cancel.shown = true;
    m_view.cancel.enabled = true;
    m_view.progressPos = 0;
    m_view.progress.shown = true;
    if (m_page != nullptr)
        m_page->DisableOtherRows(m_package.Id);
}

bool CDriverItem::Fetch(double* progress, std::atomic<bool>* cancel)
{
    // What runs elevated is what the service offers now, never what a cache file says.
    const std::optional<DriverPackageRecord> fresh =
        m_updater != nullptr ? m_updater->FetchPackage(m_package.Id) : std::nullopt;
    if (!fresh || fresh->DownloadUrl.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU: package %d is not offered any more", m_package.Id);
        return false;
    }
    // A folder of its own, held with its file from the download to the start: what runs is what was checked.
    auto installer = std::make_unique<CDownloadedInstaller>();
    if (!installer->Download().Prepare(m_seams.temporaryFolder.empty() ? DownloadTemporaryFolder()
                                                                       : m_seams.temporaryFolder,
                                       kFolderPrefix, DownloadFileNameFor(fresh->Name, fresh->DownloadUrl)))
        return false;
    CZoHTTPComunicator http;
    http.SetProgressTarget(progress);
    // No more than the service announced for the package.
    const bool downloaded = installer->Download().Fetch(http, CString(fresh->DownloadUrl.c_str()), m_seams.port,
                                                        DownloadLimitFor(fresh->Size), cancel);
    if (downloaded && !*cancel && installer->Verify(fresh->Sha256, fresh->DownloadUrl))
    {
        m_downloadedPath = installer->Path();
        m_installer = std::move(installer);
        return true;
    }
    // A wrong file: the check has logged, tracked and deleted it. What was not taken goes with its folder.
    return false;
}

void CDriverItem::OnDownloadTick(bool ended)
{
    if (!ended)
    {
        if (!m_fetch.IsCancelled())
        {
            const double progress = m_fetch.Progress();
            const double total = m_package.Size > 0 ? static_cast<double>(m_package.Size) / kMegabyte : 0.0;
            std::wstring text = Text(L"IDS_STATE_DOWNLOADING");
            for (const double value : {total * progress / 100.0, total, progress})
            {
                wchar_t number[32];
                (void)swprintf(number, 32, L"%.1f", value);
                const size_t at = text.find(L"%s");
                if (at != std::wstring::npos)
                    text.replace(at, 2, number);
            }
            m_view.devices = text;
            m_view.progressPos = std::min(std::ceil(progress), 100.0);
        }
        return;
    }
    // The worker has ended: its results are the item's now. A cancel is no failure.
    m_failed = !m_fetch.Got() && !m_fetch.IsCancelled();
    m_view.cancel.shown = false;
    m_view.progress.shown = false;
    if (!m_downloadedPath.empty())
    {
        m_view.devices = Text(L"IDS_STATE_DOWNLOADED");
        m_view.install.shown = true;
        m_view.install.enabled = true;
    }
    else if (m_failed)
    {
        m_view.devices.clear();
        m_view.statusText = Text(L"IDS_ERROR_DOWNLOAD");
        m_view.status.shown = true;
        m_view.update.shown = true;
        m_view.ignore.shown = true;
        // Nothing downloads any more: the other items may start theirs.
        if (m_page != nullptr)
            m_page->EnableRows();
    }
    else
    {
        ShowOffered();
        if (m_page != nullptr)
            m_page->EnableRows();
    }
}

void CDriverItem::ShowOffered()
{
    m_view.cancel.shown = false;
    m_view.progress.shown = false;
    m_view.update.shown = true;
    m_view.statusText = Text(L"IDS_STATUS_OLD");
    m_view.status.shown = true;
    m_view.ignore.shown = true;
    m_view.devices = DeviceText();
}

void CDriverItem::OnCancelClicked()
{
    // The worker sees the flag within its next read; the download's tick finishes once it has ended.
    if (m_fetch.Cancel())
        m_view.cancel.enabled = false;
}

void CDriverItem::OnInstallClicked()
{
    // Only a file still held since its check runs: one let go may have been changed since.
    if (m_failed || m_downloadedPath.empty() || !m_installer || !m_installer->IsHeld() ||
        (m_installThread && m_installThread->IsRunning()))
        return;
    m_restorePointAsked = false;
    m_view.installTurning = true;
    if (!m_installThread)
        m_installThread = std::make_unique<WorkerThread>(&CDriverItem::InstallThread, this, CrashHandlerThreadFilter,
                                                         "CDriverItem::InstallThread");
    if (!m_installThread->Start())
        m_view.installTurning = false;
}

DWORD __cdecl CDriverItem::InstallThread(ThreadParam* parameter)
{
    static_cast<CDriverItem*>(parameter)->Install();
    return 0;
}

void CDriverItem::Install()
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
            m_askRestorePoint = true;
            return;
        }
        m_sequence = sequence;
        m_restoreAnswer = kRestorePointCreated;
    }
    StartInstaller();
}

void CDriverItem::StartInstaller()
{
    const std::wstring file = m_downloadedPath;
    // Asked again just before the start: the file held since its check, at its place, with its hash.
    const bool stillChecked = m_installer && m_installer->StillChecked();
    const INT_PTR result =
        !stillChecked ? 0
        : m_seams.startInstaller
            ? m_seams.startInstaller(file)
            : reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOW));
    // Once it runs the installer holds its own file open; the check's hold ends here.
    if (m_installer && result > 32)
        m_installer->Release();
    if (result > 32)
    {
        for (DWORD waited = 0; waited < m_seams.settleMs && !m_stop; waited += kPollMs)
            Sleep(kPollMs);
        const auto running = [this, &file] {
            return m_seams.installerRunning
                       ? m_seams.installerRunning(file)
                       : IsProcessRunning(KvString(FileNameOf(file).c_str()), KvString(file.c_str()), true);
        };
        for (int poll = 0; poll < kPolls && !m_stop && running(); ++poll)
            Sleep(kPollMs);
    }
    m_installResult = result;
    m_installEnded = true;
}

void CDriverItem::OnAskRestorePoint(HWND owner)
{
    const bool goOn = m_seams.askGoOnWithoutRestorePoint ? m_seams.askGoOnWithoutRestorePoint(owner)
                                                         : AskGoOnWithoutRestorePoint(owner, L"Drivefresh");
    if (!goOn)
    {
        FinishInstallation(kRestorePointStop);
        return;
    }
    m_restoreAnswer = kRestorePointGoOn;
    m_sequence = 0;
    m_restorePointAsked = true;
    StartInstallStep();
}

void CDriverItem::StartInstallStep()
{
    // The thread that asked left the question as its last act and may not have
    // ended yet (an answer given at once, a loaded machine): the step starts on a
    // later tick instead of failing, and the window thread never waits for it.
    if (m_installThread && m_installThread->IsRunning())
    {
        m_installStepDue = Now() + kInstallStepRetryMs;
        return;
    }
    if (!m_installThread || !m_installThread->Start())
        FinishInstallation(kRestorePointStop);
}

void CDriverItem::OnInstallFinished(INT_PTR result)
{
    m_view.installTurning = false;
    if (result <= 32)
    {
        // Not started: the file goes with its folder, and a new try downloads and checks it again.
        m_installer.reset();
        m_downloadedPath.clear();
        m_view.statusText = Text(L"IDS_ERROR_INSTALL");
        m_view.status.shown = true;
        m_view.install.shown = false;
        m_view.update.shown = true;
        if (m_page != nullptr)
            m_page->EnableRows();
        return;
    }
    m_view.name = Text(L"IDS_STATE_INSTALLING");
    m_view.devices = Text(L"IDS_STATE_INSTALLING_2");
    m_view.status.shown = false;
    m_view.install.shown = false;
    m_view.done.shown = true;
    m_view.done.enabled = false;
    wchar_t label[512];
    (void)swprintf(label, 512, L"%d: %ls", m_package.Id, m_package.Name.c_str());
    (void)TrackEvent(L"STATS", L"DRIVER_INSTALL", label, L"", L"", 0);
    (void)TrackEvent(L"STATS", L"MARKETING", L"DRIVER_INSTALLED", L"1", L"", 0);
    if (m_updater != nullptr)
        m_updater->SetPendingInstall(&m_package);
    m_doneDue = Now() + kDoneDelayMs;
}

void CDriverItem::OnDoneClicked()
{
    FinishInstallation(m_restoreAnswer);
}

void CDriverItem::FinishInstallation(int answer)
{
    if (answer == kRestorePointCreated && m_sequence > 0)
    {
        if (m_seams.endRestorePoint)
            m_seams.endRestorePoint(m_sequence);
        else if (!EndRestorePoint(m_sequence))
            CrashHandlerTraceW(TraceLevel::kError, L"DU: restore point %lld was not closed", m_sequence);
        m_sequence = 0;
    }
    m_view.doneTurning = false;
    if (answer == kRestorePointStop)
        m_view.installTurning = false;
    else
    {
        if (m_updater != nullptr)
            m_updater->SetDone(m_package.Id, true);
        m_package.Done = true;
        for (Part* button : {&m_view.install, &m_view.cancel, &m_view.update, &m_view.done})
            button->shown = false;
        m_view.restart.shown = true;
        m_view.name = Text(L"IDS_STATE_RESTART");
        m_view.devices = Text(L"IDS_STATE_RESTART_2");
    }
}

void CDriverItem::OnRestartClicked(HWND owner)
{
    if (owner == nullptr)
        return;
    const int answer = ShowMessageBox(owner, Text(L"IDS_MSG_RESTART").c_str(), Text(L"IDS_STATE_RESTART").c_str(),
                                      Text(L"IDS_BTN_RESTART").c_str(), Text(L"IDS_BTN_SKIP").c_str());
    if (answer == CZoMessageBox::kResultButton1)
    {
        (void)::PostMessageW(owner, HostMessage::kRebootNeeded, 1, 0);
        return;
    }
    if (answer != CZoMessageBox::kResultButton2)
        return;
    if (m_updater != nullptr)
        m_updater->SetPendingInstall(nullptr);
    if (m_page != nullptr)
        m_page->EnableRows();
    for (Part* button : {&m_view.update, &m_view.install, &m_view.cancel, &m_view.restart, &m_view.done})
        button->shown = false;
    m_view.status.shown = false;
    m_view.name = m_package.Name;
    m_view.devices = Text(L"IDS_COMPLETED");
}

void CDriverItem::OpenAdminPage() const
{
    if (m_updater == nullptr || m_package.Id < 0)
        return;
    const bool allowed = m_seams.adminLinks ? m_seams.adminLinks()
                                            : ReadInstallCfgString(L"debug", L"AdminLinks", L"0") == KvString(L"1");
    const std::wstring url = allowed ? AdminPageUrl(m_updater->PackagesEndpoint(), m_package.Id) : L"";
    if (url.empty() || !IsHandableAddressLength(url))
        return;
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        (void)ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
} // namespace drivefresh
