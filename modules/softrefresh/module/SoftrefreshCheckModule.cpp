/*
 * Runs the update check and owns the product database that the check, the page and borrowers
 * outside the module share. A check starts the database's workers, polls until they are idle and
 * turns the update count and web state into the module's result. The page works on a raw pointer
 * to that database, so teardown closes the page before it frees the database.
 */
#include "modules/softrefresh/module/SoftrefreshCheckModule.h"
#include "modules/softrefresh/vidararid/OfferDownload.h"
#include "modules/softrefresh/vidararid/SoftwareUpdateVidaRarid.h"

#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/softrefresh/page/SoftwareUpdateCtrl.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include "foundation/paths/KvPath.h"
#include "foundation/paths/LocalizedTexts.h"
#include "framework/include/ModuleTypes.h"
#include "framework/module/ModuleInstance.h"
#include "toolkit/SharedLibrary.h"

namespace softrefresh
{
namespace
{
constexpr int kTraceCheck = 14;
constexpr double kStart = 0.0;
constexpr double kDone = 100.0;
constexpr DWORD kPollMilliseconds = 100;

} // namespace

software::CSoftwareProducts* CSoftrefreshCheckModule::LiveProducts()
{
    const CSoftrefreshCheckModule* live = ModuleInstance::Live<CSoftrefreshCheckModule>();
    return live != nullptr ? live->Products() : nullptr;
}

CSoftrefreshCheckModule::CSoftrefreshCheckModule(const ModuleSeams& seams) : m_rowSeams(seams.rows)
{
    InitSharedLibrary();
    m_title = Text(L"IDS_TITLE");
    m_identifier = kIdentifier;
    m_description = Text(L"IDS_DESCRIPTION");
    m_descriptionHeader = Text(L"IDS_DESCRIPTION_HEADER");
    m_checkBtnTitle = Text(L"IDS_CHECK_BTN_TITLE");
    m_resolveBtnTitle = Text(L"IDS_RESOLVE_BTN_TITLE");
    software::CSoftwareProducts::CreateUserContentFolder();
    // A factory in the seams replaces the default database. It must return one, as the next line
    // uses it at once.
    m_products = seams.products ? seams.products() : std::make_unique<software::CSoftwareProducts>(nullptr);
    m_products->SetUpdateService(seams.updateService);
    UpdateVidaRaridSeams task;
    task.installOffer = [](const SoftwareUpdateOffer& offer, const std::atomic<bool>& stop) {
        return DownloadAndStartInstaller(offer, stop, OfferDownloadSeams());
    };
    AddVidaRarid(new CSoftwareUpdateVidaRarid(std::move(task)));
}

CSoftrefreshCheckModule::~CSoftrefreshCheckModule()
{
    // An exception leaving a destructor would end the process. Caught here, it still lets the
    // shared library set up in the constructor be shut down.
    try
    {
        // The page's rows work on the database: they go first.
        DestroyGUICtrl();
        ReleaseVidaRarids();
        m_products.reset();
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR the module did not end cleanly");
    }
    ShutdownSharedLibrary();
}

std::wstring CSoftrefreshCheckModule::Text(const wchar_t* key) const
{
    return LoadLocalizedString(CString(key), true, CString(kIdentifier)).GetString();
}

void CSoftrefreshCheckModule::ExecuteCheckInternal(int)
{
    SetExpectedDuration(m_products->HasStoreFile() ? kExpectedWithStoreMs : kExpectedWithoutStoreMs, false);
    // When SetProgress returns false, the check and its result are skipped, yet the progress still
    // ends at 100.
    if (SetProgress(kStart, L""))
    {
        CrashHandlerTraceW(kTraceCheck, L"SU ### Start Check");
        CrashHandlerTraceW(kTraceCheck, L"SU ### Start Refresh");
        (void)m_products->StartSoftwareUpdate();
        // A cancel does not end the wait: the result needs the workers' lists.
        while (!m_products->AreWorkersIdle())
        {
            // Progress is only passed on when it grows: after 55, a database value of 40 is
            // dropped.
            const double progress = m_products->GetProgress();
            if (progress > GetProgress())
                (void)SetProgress(progress, L"");
            Sleep(kPollMilliseconds);
        }
        if (m_products->GetWebState() == software::WebState::kSuccess)
            CrashHandlerTraceW(kTraceCheck, L"SU ### BuildResult - connected");
        UpdateResult();
    }
    SetProgress(kDone, L"");
}

void CSoftrefreshCheckModule::ExecuteResolveInternal(int) {}

void CSoftrefreshCheckModule::UpdateResult()
{
    // After an abort the result set earlier stays, since the lists may not be complete.
    const int state = GetState();
    if (!m_products || state == ModuleState::kCheckAborted || state == ModuleState::kResolveAborted)
        return;
    const UpdateResultRule rule = RuleForUpdates(m_products->GetUpdateCount(), m_products->GetWebState());
    SetResult({rule.level, rule.text, Text(rule.descriptionId), L""});
}

CZoCtrl* CSoftrefreshCheckModule::CreateGUICtrl()
{
    return new CSoftwareUpdateCtrl(this, m_products.get(), m_rowSeams);
}

void CSoftrefreshCheckModule::DestroyGUICtrl()
{
    // The page's rows can confirm installs and change ignores in the database, so the result is
    // read again before they go. The destructor therefore calls this while m_products is still
    // set.
    UpdateResult();
    CGUIModule::DestroyGUICtrl();
}
} // namespace softrefresh
