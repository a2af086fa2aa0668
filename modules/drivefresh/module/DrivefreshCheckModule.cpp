/*
 * Ties the driver updater to the module framework: checks, results and the page. A check with the
 * completion flags judges a recorded installation; any other starts the updater's thread, polls it
 * and turns the packages into a result. Resolving only records a package as the pending
 * installation, which a later completion check picks up to send feedback and change the ignore
 * list. The task and the page's control work on the one updater owned here, so both must be gone
 * before it is destroyed.
 */
#include "modules/drivefresh/module/DrivefreshCheckModule.h"

#include "modules/drivefresh/module/DrivefreshRules.h"
#include "modules/drivefresh/page/DriverUpdateCtrl.h"

#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/LocalizedTexts.h"
#include "foundation/system/ServiceSettings.h"
#include "foundation/system/SystemInfo.h"
#include "framework/include/ModuleTypes.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"
#include "toolkit/SharedLibrary.h"

namespace drivefresh
{
namespace
{
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
} // namespace

// The seams are completed before the updater is made, because it receives its own part of them by
// the constructor. The texts are loaded here once and kept as members.
CDrivefreshCheckModule::CDrivefreshCheckModule(ModuleSeams seams) : m_seams(std::move(seams))
{
    InitSharedLibrary();
    BindTracker(KvString(), 0, KvString(), 0);
    m_title = Text(L"IDS_TITLE");
    m_identifier = kIdentifier;
    m_description = Text(L"IDS_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_DESCRIPTION_HEADER");
    m_checkBtnTitle = Text(L"IDS_CHECK_BTN_TITLE");
    m_resolveBtnTitle = Text(L"IDS_RESOLVE_BTN_TITLE");
    if (!m_seams.windowsVersion)
        m_seams.windowsVersion = [] { return std::wstring(GetWindowsVersionText().GetString()); };
    if (m_seams.updater.folder.empty())
    {
        // The updater makes its folder one level deep, below a user content folder that must exist.
        (void)MakeOneFolder(std::wstring(GetUserContentFolder().GetString()).c_str());
    }
    m_updater = std::make_unique<CDriverUpdater>(m_seams.updater);
    // The task gets a plain pointer to the updater and does not own it, which is why the
    // destructor releases the tasks first.
    AddVidaRarid(new CDriverUpdateVidaRarid(m_updater.get(), m_seams.vidaRarid));
}

CDrivefreshCheckModule::~CDrivefreshCheckModule()
{
    try
    {
        // The page's control was also given a plain updater pointer, so it goes before the
        // updater.
        ReleaseGUICtrl();
        // The task checks with the updater: it ends before the updater does.
        ReleaseVidaRarids();
        m_updater.reset();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### ERROR the module did not end cleanly");
    }
    // These two match the constructor's calls in reverse order and run even if the release above
    // threw.
    UnbindTracker();
    ShutdownSharedLibrary();
}

std::wstring CDrivefreshCheckModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

void CDrivefreshCheckModule::ExecuteCheckInternal(int flags)
{
    if (flags == kCompletionCheckFlags)
        RunCompletionCheck();
    else
        RunDriverCheck(flags);
}

// Acts on the verdict over the recorded installation. Failed sends feedback and drops the record
// without ignoring the package; Installed also puts it on the ignore list. Without a record to
// judge, the method ends and the earlier result stands.
void CDrivefreshCheckModule::RunCompletionCheck()
{
    PendingInstallRecord record;
    if (!m_updater->CheckPendingInstall(record))
        return;
    CrashHandlerTraceW(TraceLevel::kError, L"DU ### Found Driver installation %s (%d)", record.Name.c_str(), record.Id);
    const std::wstring label = std::to_wstring(record.Id) + L": " + record.Name;
    switch (record.Status)
    {
    case PendingInstallStatus::Failed:
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Driver installation failed");
        TrackEvent(L"MODULES", L"DRIVER_INSTALL_SUCCESS_NO", label.c_str(), KvString(), KvString(), 0);
        m_updater->SendInstallFeedback(&record);
        m_updater->SetPendingInstall(nullptr);
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Error installing %s", label.c_str());
        break;
    case PendingInstallStatus::Installed:
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Driver installation ok");
        TrackEvent(L"MODULES", L"DRIVER_INSTALL_SUCCESS_YES", label.c_str(), KvString(), KvString(), 0);
        // The feedback reads the local record, which stays intact when SetPendingInstall(nullptr)
        // drops the stored one.
        m_updater->SendInstallFeedback(&record);
        m_updater->AddToIgnoreList(record.Id);
        m_updater->SetPendingInstall(nullptr);
        CrashHandlerTraceW(TraceLevel::kDetail, L"DU ### Install success %s", label.c_str());
        break;
    case PendingInstallStatus::RestartNeeded:
        CrashHandlerTraceW(TraceLevel::kError, L"DU ### Driver installation restart needed");
        // The record is not dropped here and no feedback is sent: the verdict is still open, and a
        // later completion check judges it again.
        m_updater->AddToIgnoreList(record.Id);
        break;
    default:
        // Undecided: nothing to show, and the earlier result stands.
        return;
    }
    SetResult({kDone, Formatted(Text(CompletionTextId(record.Status)), record.Name), L"", L""});
}

// Runs the check on the updater's thread and waits by polling. SetProgress returning false means
// that the user cancelled; then no new result is set and nothing is counted.
void CDrivefreshCheckModule::RunDriverCheck(int flags)
{
    SetExpectedDuration(ExpectedCheckMs(m_seams.windowsVersion()), false);
    bool cancelled = !SetProgress(kStart, L"");
    if (!cancelled)
    {
        (void)m_updater->StartCheck();
        // The return value of StartCheck is not looked at: if a check was already running, the
        // loop below waits for that one.
        Sleep(m_seams.firstPollMs);
        while (!m_updater->IsCheckDone())
        {
            if (!SetProgress(m_updater->GetProgress(), L""))
            {
                // Ends only the waiting. The updater's thread goes on and may still publish its
                // packages.
                cancelled = true;
                break;
            }
            Sleep(m_seams.pollMs);
        }
    }
    if (!cancelled)
    {
        if (flags == kFirstDriverFlags)
        {
            const std::wstring text = FirstDisplayOrMediaText(m_updater->GetPackages());
            // A found text gives level 100, no text gives level 0 with an empty line.
            SetResult({text.empty() ? kStart : kDone, text, L"", L""});
        }
        else
            UpdateResult();
        const size_t count = m_updater->GetPackageCount();
        if (count > 0)
            TrackEvent(L"STATS", L"MARKETING", L"DRIVERS_FOUND", std::to_wstring(count).c_str(), KvString(), 0);
    }
    // Reported on every path, so the progress also ends at 100 after a cancelled check.
    SetProgress(kDone, L"");
}

// The flags carry a package Id here; a negative one names no package. An Id that is no longer in
// the list changes nothing, so an earlier pending record is kept.
void CDrivefreshCheckModule::ExecuteResolveInternal(int flags)
{
    if (flags < 0 || !m_updater)
        return;
    // The package named by its Id, not by a position in a list a later check may have replaced.
    if (const std::optional<DriverPackageRecord> package = m_updater->FindPackageById(flags))
        m_updater->SetPendingInstall(&*package);
}

// Derives the result from the updater's present packages and ignore list, so it can be called
// again without a new check. After an aborted check or resolve the earlier result is kept.
void CDrivefreshCheckModule::UpdateResult()
{
    const int state = GetState();
    if (!m_updater || state == ModuleState::kCheckAborted || state == ModuleState::kResolveAborted)
        return;
    // An empty package list has two meanings. With no answer or no devices this is false, so the
    // rule can tell "nothing was compared" from "nothing was offered".
    const bool checked = m_updater->HasAnswer() && !m_updater->GetDevices().empty();
    const DriverResultRule rule = RuleForPackages(
        m_updater->GetPackages(), [this](int id) { return m_updater->IsIgnored(id); }, checked);
    m_solvedCount = rule.solved;
    SetResult({rule.level, rule.text, Text(rule.descriptionId), L""});
}

CZoCtrl* CDrivefreshCheckModule::CreateGUICtrl()
{
    return new CDriverUpdateCtrl(this, m_updater.get(), m_seams.rows);
}

void CDrivefreshCheckModule::DestroyGUICtrl()
{
    // The ignore list may have changed while the page was open, so the result is computed once
    // more before the control goes.
    UpdateResult();
    CGUIModule::DestroyGUICtrl();
}
} // namespace drivefresh
