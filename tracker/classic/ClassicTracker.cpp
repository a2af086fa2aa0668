/*
 * Turns tracked hits into request URLs for a web measurement collector and keeps the visit and
 * event counts those URLs carry. Hits are queued through Append, and the first one also brings a
 * start hit and the partner variable where needed. PrepareRequest counts a hit and builds its URL;
 * AfterSend takes the counts back if sending failed. The pending page view and event key pass
 * between these two as members, so hits must be handled one at a time. Settings, stores and counts
 * are guarded by m_settingsLock, which must not be held while a hit is queued.
 */
#include "tracker/classic/ClassicTracker.h"

#include "foundation/identity/ComputerIdentity.h"
#include "foundation/paths/HostFiles.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/paths/Placeholders.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "platform/DataFolderDoor.h"
#include "tracker/core/HitRules.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <utility>

namespace tracker
{
namespace
{
constexpr char kWorkerName[] = "CZoTracker::TrackingThreadFunction";
constexpr wchar_t kDefaultLanguage[] = L"en_II";
constexpr wchar_t kSessionFileName[] = L"statbeaconsession.dat";
constexpr int kTraceBalloonOn = 1;

std::wstring WithBackslash(std::wstring folder)
{
    // Empty stays empty, because OpenStores takes an empty folder to mean that none is configured.
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

} // namespace

ClassicTracker::ClassicTracker(TrackerEnvironment environment)
    : TrackerBase(std::move(environment), kWorkerName, WorkerRules())
{
    m_enabled = StoredConsent();
    if (ReadIniInt(L"install", L"TrackingTraceBalloon", 0, m_env.configPath.c_str()) == kTraceBalloonOn)
        m_balloon = std::make_unique<TraceBalloon>(m_env.notifyIcon);
    ReadSettings(m_env.configPath);
    const std::wstring collector = Setting(m_env.configPath, L"install", L"GAURL");
    std::wstring withoutPort;
    INTERNET_PORT port = 0;
    m_propertyId = Setting(m_env.configPath, L"install", L"GAID");
    // Both an https address and a property id are needed. The split serves only as a check;
    // requests use the full configured address.
    m_hasCollector = HitRules::SplitHttpsEndpoint(collector, withoutPort, port) && !m_propertyId.empty();
    m_collectorUrl = collector;
    if (!m_hasCollector)
        CrashHandlerTraceW(TraceLevel::kInfo,
                           L"Statbeacon: no https collector (GAURL) and property (GAID) in install.cfg: usage data "
                           L"is not sent");
    m_counter = m_env.ticks ? m_env.ticks() : GetTickCount();
    m_version = m_env.hostProductVersion;
    m_hostProductName = m_env.hostProductName;
    // Derived once: Initialize reads the partner code and language again but not the property id,
    // so the hash stays valid.
    m_domainHash = ClassicRequest::DomainHash(m_propertyId);
    SetProduct(nullptr);
    // The store key and the default folder contain m_hostProductName, so it must be set by now.
    OpenStores();
    // Comes last because the worker may use the members set above as soon as it runs.
    StartWorker();
}

ClassicTracker::~ClassicTracker()
{
    // The worker's hooks use the members, so it must end before they are destroyed. It is stopped
    // before the lock is taken, because those hooks take the same lock and waiting for them while
    // holding it could deadlock.
    StopWorker();
    CSingleLock lock(m_settingsLock);
    if (m_history)
        m_history->Save();
}

void ClassicTracker::ReadSettings(const std::wstring& configPath)
{
    m_partnerCode = Setting(configPath, L"install", L"PHASH");
    m_language = Setting(configPath, L"install", L"Language", kDefaultLanguage);
}

void ClassicTracker::OpenStores()
{
    // With the configuration at "C:\App\install.cfg", a setting of "data" becomes "C:\App\data\":
    // the prefix is cut just after its last backslash.
    std::wstring folder = WithBackslash(Setting(m_env.configPath, L"install", L"UserContentPath"));
    // A relative folder is the installation's, not whatever folder the host runs in.
    if (!folder.empty() && PathIsRelativeW(folder.c_str()))
        folder = m_env.configPath.substr(0, m_env.configPath.find_last_of(L'\\') + 1) + folder;
    if (folder.empty())
    {
        CString company(L"%company%");
        ExpandPlaceholders(company);
        const std::wstring common = GetSpecialFolder(CSIDL_COMMON_APPDATA).GetString();
        const std::wstring companyFolder = common + company.GetString() + L"\\";
        folder = companyFolder + m_hostProductName + L"\\";
        // Parent before child, as the second can only be made inside the first. Only this default
        // location is listed, so EnsureDataFolder does not create a configured folder.
        m_foldersToMake = {companyFolder, folder};
    }
    m_dataFolder = folder;
    m_store = std::make_unique<VisitStore>(m_env.registryRoot, m_env.registryKey + L"\\2_" + m_hostProductName,
                                           folder + kSessionFileName);
    m_visit = std::make_unique<Visit>(*m_store);
    m_history = std::make_unique<EventHistory>(folder);
    m_history->Load();
}

void ClassicTracker::EnsureDataFolder()
{
    for (const std::wstring& folder : m_foldersToMake)
        if (!MakeOneFolder(folder.c_str()) && GetLastError() != ERROR_ALREADY_EXISTS)
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: data folder not made (%lu)", GetLastError());
    // Emptied even after a failure, so the attempt and its error trace are not repeated for each
    // later hit.
    m_foldersToMake.clear();
}

// Fetched on first need and kept, together with the visitor number derived from it; an empty
// answer is asked for again at the next call. Callers hold m_settingsLock, which guards both
// cached members.
const std::wstring& ClassicTracker::ClientIdentity()
{
    if (m_clientIdentity.empty())
    {
        m_clientIdentity = m_env.clientIdentity ? m_env.clientIdentity() : std::wstring();
        m_visitorNumber = ClassicRequest::VisitorNumber(m_clientIdentity);
    }
    return m_clientIdentity;
}

void ClassicTracker::Initialize(const wchar_t* initialPath)
{
    const std::wstring configPath = ConfigFor(initialPath);
    if (configPath.empty())
        return;
    const std::wstring fileProduct = GetFileProductName(initialPath).GetString();
    std::wstring productName = Setting(configPath, L"install", L"ProductName");
    if (productName.empty())
        productName = fileProduct;
    {
        // Held across the whole change, so that no request is built from a mix of old and new
        // settings or from a store that is being replaced.
        CSingleLock lock(m_settingsLock);
        ReadSettings(configPath);
        m_counter = m_env.ticks ? m_env.ticks() : GetTickCount();
        m_version = GetFileProductVersion(initialPath).GetString();
        if (!fileProduct.empty())
        {
            // The name is captured by value, since the function is called after this local has
            // gone.
            m_env.clientIdentity = [fileProduct] {
                return std::wstring(GetClientIdent(CString(fileProduct.c_str())).GetString());
            };
            // Makes the next ClientIdentity call ask for the new product's identity and renew the
            // visitor number with it.
            m_clientIdentity.clear();
            // The stores belong to the host product; a visit already counted keeps its own.
            if (m_hostProductName != fileProduct && !m_visit->IsStarted())
            {
                // The order matters: the counts are saved while the old history object still
                // exists, and the name is changed before OpenStores builds the new key and default
                // folder from it.
                m_history->Save();
                m_hostProductName = fileProduct;
                OpenStores();
            }
        }
    }
    if (!productName.empty())
    {
        CSingleLock lock(m_productLock);
        m_productName = productName;
    }
}

void ClassicTracker::TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price,
                                      const wchar_t* orderId, int quantity)
{
    if (!HitRules::IsSaleSendable(price, quantity))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: a sale of %d x %g is no amount to send, not sent",
                           quantity, price);
        return;
    }
    std::wstring order = orderId ? orderId : L"";
    std::wstring partner;
    std::wstring language;
    {
        CSingleLock lock(m_settingsLock);
        if (order.empty())
        {
            // A sale without an order id gets one from the client identity and the stored PVC
            // value: "abc" and "7" give "abc_7", or "abc_1" when nothing is stored.
            std::wstring views = m_store->Read(L"PVC");
            order = ClientIdentity() + L"_" + (views.empty() ? L"1" : views);
        }
        partner = m_partnerCode;
        language = m_language;
    }
    TrackerHit transaction;
    transaction.type = HitType::Transaction;
    transaction.value = ClassicRequest::TransactionValue(order, partner, price, quantity);
    // Queued only after the settings lock is released, because Append leads to BeforeAppend, which
    // takes that lock while the queue is locked.
    Append(std::move(transaction));
    TrackerHit item;
    item.type = HitType::Item;
    item.value = ClassicRequest::ItemValue(order, itemCode ? itemCode : L"", itemName ? itemName : L"", price, quantity,
                                           language);
    Append(std::move(item));
}

// Acts on the first hit only. If that is a page hit and a partner code is set, append receives a
// start hit and then the variable; if it is itself a start hit, no second one is added.
void ClassicTracker::BeforeAppend(const TrackerHit& hit, const std::function<void(TrackerHit)>& append)
{
    if (!m_firstHitPending)
        return;
    m_firstHitPending = false;
    if (hit.type != HitType::Start)
    {
        TrackerHit start;
        start.type = HitType::Start;
        append(std::move(start));
    }
    std::wstring partner;
    {
        CSingleLock lock(m_settingsLock);
        partner = m_partnerCode;
    }
    if (!partner.empty())
    {
        TrackerHit variable;
        variable.type = HitType::Variable;
        variable.value = partner;
        variable.category = L"1";
        variable.label = L"PHASH";
        variable.action = L"2";
        append(std::move(variable));
    }
}

bool ClassicTracker::PrepareRequest(const TrackerHit& incoming, std::wstring& url, std::wstring& userAgent)
{
    const long long now = m_env.now ? m_env.now() : 0;
    bool firstVisit = false;
    bool send = true;
    TrackerHit built;
    std::wstring productName;
    {
        CSingleLock lock(m_settingsLock);
        EnsureDataFolder();
        (void)ClientIdentity();
        if (!m_visit->IsStarted())
            firstVisit = m_visit->Start(now, m_sessionContinues);
        ++m_counter;
        m_pendingPageViews = m_visit->TakePageView(now);
        // Cleared for each hit, so that a failed page hit cannot make AfterSend uncount an earlier
        // event.
        m_pendingEventKey.clear();
        TrackerHit hit = incoming;
        if (hit.type == HitType::Event)
        {
            const std::wstring key = ClassicRequest::EventKey(hit);
            const long long count = m_history->Count(key);
            // An event marked once goes out only when its count is 1. A repeat leaves the pending
            // key empty, so AfterSend has no event to uncount for it.
            if (hit.once && count != 1)
                send = false;
            else
            {
                // An event without a value of its own sends its count instead, so a count of 3
                // goes out as "3".
                if (hit.value.empty())
                    hit.value = std::to_wstring(count);
                m_pendingEventKey = key;
            }
        }
        if (send)
        {
            ClassicRequest::Request request;
            request.collectorUrl = m_collectorUrl;
            request.counter = m_counter;
            request.propertyId = m_propertyId;
            request.screenWidth = m_env.screenWidth;
            request.screenHeight = m_env.screenHeight;
            request.productName = ProductName();
            request.language = m_language;
            request.domainHash = m_domainHash;
            request.visitorNumber = m_visitorNumber;
            request.partnerCode = m_partnerCode;
            request.visit = m_visit->Values();
            // Puts in the page view just taken, so that the URL carries the same figure AfterSend
            // would roll back.
            request.visit.pageViews = m_pendingPageViews;
            url = ClassicRequest::Build(request, hit);
            userAgent = request.productName + L"/" + m_version + L" (" + m_env.systemText + L")";
            built = std::move(hit);
            // Moved out last, once the URL and user agent have used it, so the balloon can report
            // it after the lock is released.
            productName = std::move(request.productName);
        }
    }
    // Queued outside the settings lock: appending takes the queue lock, whose
    // first-hit rules take the settings lock in the other order.
    if (firstVisit)
        TrackEvent(L"PROGRAM", L"FIRST_VISIT", L"", L"", L"", 1);
    // The shell answers in its own time: never while the settings are locked.
    if (send && m_balloon)
        m_balloon->Report(built, productName);
    return send;
}

// The balloon exists only when TrackingTraceBalloon is 1 in the configuration, hence the null
// tests here and in WorkerEnded.
void ClassicTracker::WorkerStarting()
{
    if (m_balloon)
        m_balloon->Show();
}

void ClassicTracker::WorkerEnded()
{
    if (m_balloon)
        m_balloon->Remove();
}

// Undoes what PrepareRequest counted for a hit that did not get through. The pending members still
// describe that hit only if no other request has been prepared since.
void ClassicTracker::AfterSend(const TrackerHit& hit, bool sent)
{
    if (sent)
        return;
    CSingleLock lock(m_settingsLock);
    m_visit->RollBack(m_pendingPageViews);
    if (!m_pendingEventKey.empty())
        m_history->Uncount(m_pendingEventKey);
}

void ClassicTracker::AfterDeliveries()
{
    // Saved as the run goes, not only at the end: a host that never drops its
    // last use ends with the tracker still alive, and its counts must not be lost.
    CSingleLock lock(m_settingsLock);
    m_history->Save();
}
} // namespace tracker
