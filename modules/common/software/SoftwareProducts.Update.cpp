// The database's update request, its two lists, and the confirmation of an
// installed update. Records are never reordered: a request maps its answer
// by position while the page may rebuild the lists on its own thread.
#include "modules/common/software/SoftwareProducts.h"

#include "modules/common/software/SoftwareService.h"
#include "modules/common/software/SteamLibrary.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/identity/TrackerBinding.h"
#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <numeric>

namespace software
{
namespace
{
constexpr int kTraceFunction = 16;
constexpr int kTraceSteps = TraceLevel::kVerbose;
// Both runs start with the refresh, which reports 0, 5 and 20 on the first scan. An update check
// then goes to 60, 80 and 100, and a games lookup passes 90 as well before it ends at 100.
constexpr int kProgressRequest = 60;
constexpr int kProgressAnswer = 80;
constexpr int kProgressDone = 100;
constexpr int kStateOk = CZoHTTPComunicator::kStateOk;
constexpr int kStateConnectionFailed = CZoHTTPComunicator::kStateNoConnection;
constexpr int kCacheDays = 7;
constexpr wchar_t kUpdateCacheName[] = L"SoftwareUpdate";
constexpr wchar_t kDefaultUpdateUrl[] = L"https://www.quendra.com/site/quendra/updatecenter/request";
constexpr wchar_t kGamesCacheName[] = L"Games";
constexpr wchar_t kDefaultGamesUrl[] = L"https://service.corvanti.com/zosvc/xml/getSoftwareDetails";
constexpr int kProgressGamesAnswer = 90;

void TrackCrash(const wchar_t* action, const std::wstring& label)
{
    TrackEvent(L"CRASH", action, label.c_str(), KvString(), KvString(), 0);
}
} // namespace

// A non-empty override wins and the configuration is not read at all. Otherwise the text under key
// in the web section is used, with defaultUrl as the fallback. A caller that passes an empty
// default must expect an empty address back.
std::wstring CSoftwareProducts::ServiceUrl(const wchar_t* key, const wchar_t* defaultUrl,
                                           const std::wstring& override) const
{
    if (!override.empty())
        return override;
    return ReadInstallCfgString(L"web", key, defaultUrl).GetString();
}

// Shared by the update check and the games lookup. A null result means the request failed and
// m_webState already holds the reason. A non-null result only means that the service answered: the
// caller still has to check that the answer lists programs.
std::unique_ptr<SimpleXMLElement> CSoftwareProducts::PostServiceRequest(const std::wstring& url,
                                                                        const SimpleXMLElement& request,
                                                                        const ServiceCall& call)
{
    CZoSimpleXMLHTTPComunicator http;
    CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync");
    std::unique_ptr<SimpleXMLElement> answer =
        http.PostXML(CString(url.c_str()), &request, m_endpoints.port, call.cacheName, kCacheDays);
    CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync done");
    // One more try, made only while no server version is known, for an answer that arrived well
    // but lists no programs. The tests below then judge the second answer, so a failed retry
    // counts as a failed request.
    if (answer && http.GetState() == kStateOk && answer->FindChild(L"Softwares") == nullptr && m_serverVersionUnknown)
    {
        CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync second try");
        // Past the cache: it holds the very answer being discarded.
        answer = http.PostXML(CString(url.c_str()), &request, m_endpoints.port, call.cacheName, 0);
        CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync second try done");
    }
    // An empty answer fails even when the communicator reports success. Both cases begin as
    // kRequestFailed; only a missing connection changes the state to kNoConnection and is tracked
    // with its error code.
    if (http.GetState() != kStateOk || !answer)
    {
        m_webState = WebState::kRequestFailed;
        if (http.GetState() == kStateConnectionFailed)
        {
            m_webState = WebState::kNoConnection;
            TrackCrash(call.connectAction, L"CODE: " + std::to_wstring(static_cast<int>(http.GetErrorCode())));
        }
        CrashHandlerTraceW(TraceLevel::kError, L"SU ### Error connecting: MFC #%d, XMLCom #%d",
                           static_cast<int>(http.GetErrorCode()), http.GetState());
        return nullptr;
    }
    m_storeDirty = true;
    // Stays unset while no answer has come in. The destructor reads it and sends the remaining
    // uninstall feedback only if the service was reached before.
    m_serverReached = true;
    m_progress = kProgressAnswer;
    CrashHandlerTraceW(kTraceSteps, L"SU ### Request succeded");
    SimpleXMLElement* server = answer->FindChild(L"Server");
    SimpleXMLElement* version = server ? server->FindChild(L"Version") : nullptr;
    // An answer without a Version element leaves the known version as it was. An empty element
    // clears it and marks it unknown again, which allows the second try above on the next request.
    if (version != nullptr)
    {
        m_serverVersion = version->GetValue().GetString();
        m_serverVersionUnknown = m_serverVersion.empty();
        CrashHandlerTraceW(kTraceSteps, L"SU ### Server-Version: %s", m_serverVersion.c_str());
    }
    return answer;
}

// Must run after the caller has stored its own success state, because it replaces that state with
// kNoSoftwares. The request itself did work, so the server still counts as reached.
void CSoftwareProducts::ReportMissingSoftwares(const ServiceCall& call)
{
    CrashHandlerTraceW(TraceLevel::kError, L"SU ### Error in server answer");
    m_webState = WebState::kNoSoftwares;
    TrackCrash(call.answerAction, L"");
}

void CSoftwareProducts::CheckSoftwareUpdate()
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"CheckSoftwareUpdate");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Use HTTPS/simpleXML");
    // The refresh takes m_refreshLock itself and lets it go on return, and the next line takes it
    // again for the rest of the run. Another thread that asks for a refresh waits until this check
    // is over. The refresh result is not tested: the check goes on with whatever records are
    // present.
    RefreshSoftwareProductsSync();
    CSingleLock refresh(m_refreshLock);
    // When set, this callback takes the place of the web request and its returned state becomes
    // the outcome. The run ends here at 100, without the list rebuild that follows a web request.
    if (m_updateService)
    {
        m_webState = m_updateService(*this);
        if (m_webState == WebState::kSuccess)
            m_serverReached = true;
        m_progress = kProgressDone;
        return;
    }
    const std::wstring url = ServiceUrl(L"SoftwareUpdateTarget", kDefaultUpdateUrl, m_endpoints.updateUrl);
    CrashHandlerTraceW(kTraceFunction, L"SU ### SoftwareUpdateURL: %s", url.c_str());

    // The records the request names, by position: the answer is mapped through
    // the same list, whatever a list rebuild does meanwhile.
    std::vector<SoftwareProductRecord*> sent;
    std::unique_ptr<SimpleXMLElement> request;
    {
        // Held just long enough to collect the pointers and build the request, not during the
        // post, so the page can read its lists while the service is slow. The pointers do not own
        // the records and are good only as long as m_products keeps them.
        CSingleLock lock(m_listLock);
        for (const auto& record : m_products)
            sent.push_back(record.get());
        request = MakeUpdateRequest(CurrentServiceIdentity(), m_serverVersion,
                                    std::vector<const SoftwareProductRecord*>(sent.begin(), sent.end()));
    }
    m_progress = kProgressRequest;

    const ServiceCall call{kUpdateCacheName, L"SOFTWAREUPDATE_SERVERANSWER_ERROR_CONNECT",
                           L"SOFTWAREUPDATE_SERVERANSWER_ERROR"};
    if (std::unique_ptr<SimpleXMLElement> answer = PostServiceRequest(url, *request, call))
    {
        // Set before the answer is applied, so that ReportMissingSoftwares can still overrule it
        // when no programs are listed.
        m_webState = WebState::kSuccess;
        bool answered = false;
        {
            // Withdrawing the old offers and setting the new ones happens under one lock. A list
            // rebuild in between would see the flags cleared and show no updates.
            CSingleLock lock(m_listLock);
            // Offers end only with an answer that lists the programs: a failed
            // request leaves the updates the service offered before.
            if (answer->FindChild(L"Softwares") != nullptr)
                for (SoftwareProductRecord* record : sent)
                    if (_wcsicmp(record->KVProduct.c_str(), L"-1") != 0)
                        record->UpdateAvailable = false;
            // Has to follow the loop above, which would otherwise clear the offers just set.
            // Records whose KVProduct is -1 are passed over by that loop and keep their flag
            // unless the answer changes it.
            answered = ApplyUpdateAnswer(*answer, sent);
        }
        if (!answered)
            ReportMissingSoftwares(call);
        // The events are read from any answer received, including one that was just reported for
        // listing no programs.
        for (const ServiceEvent& event : ReadServiceEvents(*answer))
            TrackEvent(event.category.c_str(), event.action.c_str(), event.label.c_str(), event.value.c_str(),
                       KvString(), 0);
    }
    // PostServiceRequest reaches this step only on success; setting it here moves a failed request
    // on as well. The list is then rebuilt in both cases, so earlier offers stay visible after a
    // failure.
    m_progress = kProgressAnswer;
    BuildUpdateList();
    m_progress = kProgressDone;
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function done: %s", L"CheckSoftwareUpdate");
}

// Refuses to start while an update check, an uninstall lookup or another games lookup is running,
// since they share the progress and the records. The progress goes back to 0 before the start, so
// a poller does not take the 100 of the last run for this one.
bool CSoftwareProducts::StartGamesLookup()
{
    if (!AreWorkersIdle())
        return false;
    m_progress = 0;
    return m_gamesWorker->Start();
}

void CSoftwareProducts::GetGames()
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"GetGames");
    RefreshSoftwareProductsSync();
    CSingleLock refresh(m_refreshLock);
    const std::wstring url = ServiceUrl(L"GamesInfoTarget", kDefaultGamesUrl, m_endpoints.gamesUrl);
    CrashHandlerTraceW(kTraceFunction, L"SU ### GamesInfoURL: %s", url.c_str());

    std::vector<SoftwareProductRecord*> sent;
    std::unique_ptr<SimpleXMLElement> request;
    {
        CSingleLock lock(m_uninstallListLock);
        for (const auto& record : m_products)
        {
            sent.push_back(record.get());
            // Steam entries are recognized by their registry key alone and marked before the
            // request is built. They therefore count as games even if the service cannot be
            // reached.
            if (IsSteamAppKey(record->RegKey))
                record->Game = true;
        }
        request = MakeGamesRequest(CurrentServiceIdentity(), m_serverVersion,
                                   std::vector<const SoftwareProductRecord*>(sent.begin(), sent.end()));
    }
    m_progress = kProgressRequest;

    const ServiceCall call{kGamesCacheName, L"GAMESINFO_SERVERANSWER_ERROR_CONNECT", L"GAMESINFO_SERVERANSWER_ERROR"};
    if (std::unique_ptr<SimpleXMLElement> answer = PostServiceRequest(url, *request, call))
    {
        bool answered = false;
        {
            CSingleLock lock(m_uninstallListLock);
            answered = ApplyGamesAnswer(*answer, sent);
        }
        if (!answered)
            ReportMissingSoftwares(call);
    }
    // Reached after a failed request too: the list is built from the records, with or without
    // details from the service.
    m_progress = kProgressGamesAnswer;
    BuildGamesList();
    m_progress = kProgressDone;
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function done: %s", L"GetGames");
}

// Takes in every record, not just games; the Game flag tells the reader which is which. Entries
// are copies, so they stay usable after the lock is released.
void CSoftwareProducts::BuildGamesList()
{
    CSingleLock lock(m_uninstallListLock);
    m_gamesList.clear();
    for (const size_t index : NameOrder())
    {
        const SoftwareProductRecord& record = *m_products[index];
        GameEntry entry;
        entry.ProductKey = record.ProductKey;
        entry.Id = record.ID;
        entry.DisplayName = record.DisplayName;
        entry.Manufacturer = record.Manufacturer;
        entry.IconPath = record.IconPath == L"NON" ? std::wstring() : record.IconPath;
        entry.ExePath = record.ExePath;
        entry.InstallDate = record.InstallDate;
        entry.Path = record.Path;
        entry.Game = record.Game;
        // The Steam folder lookup needs both the flag and a Steam key. If it finds nothing, the
        // path from the record stays in the entry.
        if (record.Game && IsSteamAppKey(record.RegKey))
        {
            entry.SteamAppId = SteamAppId(record.RegKey);
            const std::wstring folder =
                FindSteamGameFolder(record.Path, record.DisplayName, SteamAppIdText(record.RegKey));
            if (!folder.empty())
                entry.Path = folder;
        }
        entry.UninstallCommand = record.UninstCmd;
        entry.Size = record.Size;
        m_gamesList.push_back(std::move(entry));
    }
}

int CSoftwareProducts::GetGamesCount() const
{
    CSingleLock lock(m_uninstallListLock);
    return static_cast<int>(m_gamesList.size());
}

// The list may have been rebuilt since the caller asked for the count, so the range is tested
// again under the lock. With three entries, 0 to 2 succeed, while -1 and 3 return false and leave
// entry untouched.
bool CSoftwareProducts::GetGameEntry(int index, GameEntry& entry) const
{
    CSingleLock lock(m_uninstallListLock);
    if (index < 0 || static_cast<size_t>(index) >= m_gamesList.size())
        return false;
    entry = m_gamesList[static_cast<size_t>(index)];
    return true;
}

// Sorts positions instead of records, so m_products keeps its order. Records named Zoo, app and
// Bar give 1, 2, 0, because case is ignored. The stable sort leaves equal names in record order.
// It takes no lock, so callers must already hold one.
std::vector<size_t> CSoftwareProducts::NameOrder() const
{
    std::vector<size_t> order(m_products.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](size_t left, size_t right) {
        return _wcsicmp(m_products[left]->DisplayName.c_str(), m_products[right]->DisplayName.c_str()) < 0;
    });
    return order;
}

void CSoftwareProducts::BuildUpdateList()
{
    CSingleLock lock(m_listLock);
    BuildListsLocked();
}

// The caller must hold m_listLock. Both lists are rebuilt from the records in one go, so a reader
// never finds a new update list beside an old ignored list.
void CSoftwareProducts::BuildListsLocked()
{
    const std::vector<size_t> order = NameOrder();
    m_updateList.clear();
    m_ignoredList.clear();
    for (const size_t index : order)
    {
        const SoftwareProductRecord& record = *m_products[index];
        const std::wstring icon = record.IconPath == L"NON" ? std::wstring() : record.IconPath;
        // A record without a product key can never be ignored, whatever the stored choices say.
        const bool ignored = !record.ProductKey.empty() && IsUserIgnored(record.ProductKey);
        // A program the user ignores is left out here even when an update is offered; it appears
        // in the ignored list instead.
        if (record.UpdateAvailable && !ignored)
        {
            SoftwareUpdateEntry entry;
            entry.ProductKey = record.ProductKey;
            entry.Id = record.ID;
            entry.LatestVersionId = record.LID;
            entry.DisplayName = record.DisplayName;
            entry.IconPath = icon;
            entry.LatestVersion = record.VLatest;
            entry.InstalledVersion = record.VInstalled;
            entry.Manufacturer = record.Manufacturer;
            entry.DownloadUrl = record.URL;
            entry.Hash = record.Hash;
            m_updateList.push_back(std::move(entry));
        }
    }
    // In the records' own order, updates or not.
    for (const auto& record : m_products)
        if (!record->ProductKey.empty() && IsUserIgnored(record->ProductKey))
            m_ignoredList.push_back({record->ProductKey, record->DisplayName,
                                     record->IconPath == L"NON" ? std::wstring() : record->IconPath,
                                     record->Manufacturer, record->VInstalled});
    m_updateListDirty = false;
}

// Rebuilds first if an install was confirmed since the last build. GetUpdateEntry does not do
// this, so ask for the count before walking the entries.
int CSoftwareProducts::GetUpdateCount()
{
    CSingleLock lock(m_listLock);
    if (m_updateListDirty)
        BuildListsLocked();
    return static_cast<int>(m_updateList.size());
}

bool CSoftwareProducts::GetUpdateEntry(int index, SoftwareUpdateEntry& entry) const
{
    CSingleLock lock(m_listLock);
    if (index < 0 || static_cast<size_t>(index) >= m_updateList.size())
        return false;
    entry = m_updateList[static_cast<size_t>(index)];
    return true;
}

int CSoftwareProducts::GetIgnoredCount()
{
    CSingleLock lock(m_listLock);
    if (m_updateListDirty)
        BuildListsLocked();
    return static_cast<int>(m_ignoredList.size());
}

bool CSoftwareProducts::GetIgnoredEntry(int index, IgnoredSoftwareEntry& entry) const
{
    CSingleLock lock(m_listLock);
    if (index < 0 || static_cast<size_t>(index) >= m_ignoredList.size())
        return false;
    entry = m_ignoredList[static_cast<size_t>(index)];
    return true;
}

// Replaces the list only and leaves the records alone. The next rebuild works from the records and
// overwrites what was set here.
void CSoftwareProducts::SetUpdateList(std::vector<SoftwareUpdateEntry> entries)
{
    CSingleLock lock(m_listLock);
    m_updateList = std::move(entries);
}

// Judges an install by reading the program's registry key again and comparing versions, then
// reports the result to the service. An entry whose record is gone gives Unknown, and nothing is
// sent for it.
InstallConfirmation CSoftwareProducts::ConfirmInstalledUpdate(const SoftwareUpdateEntry& entry)
{
    SoftwareProductRecord reported;
    bool success = false;
    {
        CSingleLock lock(m_listLock);
        auto found = std::find_if(m_products.begin(), m_products.end(), [&](const auto& record) {
            return record->ID == entry.Id && record->ProductKey == entry.ProductKey;
        });
        if (found == m_products.end())
        {
            CrashHandlerTraceW(TraceLevel::kInfo, L"SU ### No record of %s any more: the install is not judged",
                               entry.DisplayName.c_str());
            return InstallConfirmation::Unknown;
        }
        SoftwareProductRecord& record = **found;
        // Points at the key, root and registry view the record came from, so that the reread looks
        // in the same place.
        RegKeyCandidate candidate;
        candidate.KeyPath = record.RegKeyPath;
        candidate.KeyName = record.RegKey;
        candidate.Root = record.RegRoot;
        candidate.Access = record.RegView;
        std::unique_ptr<SoftwareProductRecord> rebuilt;
        try
        {
            rebuilt = BuildSoftwareFromRegKey(candidate, true);
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"SU ### ERROR rereading %s", record.RegKeyPath.c_str());
        }
        // Only an unchanged version means failure. For an entry installed as 1.0, rereading 1.0
        // fails and rereading 1.1 succeeds. The versions are compared as text without regard to
        // case, not by which is newer.
        success = !(rebuilt && _wcsicmp(rebuilt->VInstalled.c_str(), entry.InstalledVersion.c_str()) == 0);
        if (success)
        {
            // The offer is withdrawn and the record takes over the offered version, not the text
            // just reread. The dirty flag makes the next count rebuild the lists.
            record.UpdateAvailable = false;
            record.VInstalled = record.VLatest;
            m_updateListDirty = true;
            m_storeDirty = true;
        }
        // A full copy, taken after the changes, so the feedback needs neither the lock nor the
        // record itself.
        reported = record;
    }
    // Posted once the lock is let go: the page's thread takes it for the lists and must not wait on the service.
    SendServerFeedback(reported, success);
    return success ? InstallConfirmation::Succeeded : InstallConfirmation::Failed;
}

void CSoftwareProducts::SendServerFeedback(const SoftwareProductRecord& record, bool success)
{
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function: %s", L"SendServerFeedback");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Use %s", L"simpleXML");
    const std::wstring url = ServiceUrl(L"SoftwareUpdateFeedbackTarget", L"", m_endpoints.feedbackUrl);
    CrashHandlerTraceW(kTraceFunction, L"SU ### SoftwareUpdateURL %s", url.c_str());
    // The default is empty, so without an override or a configured address no feedback is sent.
    if (url.empty())
        return;
    std::unique_ptr<SimpleXMLElement> request =
        MakeFeedbackRequest(GetClientIdent(CString()).GetString(), record, success);
    CrashHandlerTraceW(kTraceFunction, L"SU ### Add ID %d", record.ID);
    CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync");
    CZoSimpleXMLHTTPComunicator http;
    // The answer is dropped and m_webState stays as it was: failed feedback does not alter the
    // confirmation given to the caller.
    http.PostXML(CString(url.c_str()), request.get(), m_endpoints.port, CString(), 0);
    CrashHandlerTraceW(kTraceSteps, L"SU ### SendPostRequestSync done");
    CrashHandlerTraceW(kTraceFunction, L"SU ### Function done: %s", L"SendServerFeedback");
}
} // namespace software
