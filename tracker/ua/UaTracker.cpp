/*
 * Turns queued hits into POSTs to the Universal Analytics collector. ReadSettings fills the fields
 * from the configuration, and the worker hands each hit to Deliver, which joins the payload, posts
 * it and puts the hit back when there is no connection. A sale becomes two hits, and the first hit
 * of a run is preceded by a start hit. Settings, client id and payload state have a lock each,
 * because callers may change settings while the worker sends.
 */
#include "tracker/ua/UaTracker.h"

#include "foundation/identity/Md5.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/registry/RegRead.h"
#include "foundation/registry/RegistryValues.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tracker/core/HitRules.h"
#include "tracker/ua/UaPayload.h"

#include <utility>

namespace tracker
{
namespace
{
constexpr char kWorkerName[] = "CZoTrackerUA::TrackingThreadFunction";
constexpr DWORD kPauseBetweenHitsMs = 50;

std::wstring FileNameOf(const std::wstring& path)
{
    // Without a backslash the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return path.substr(path.find_last_of(L'\\') + 1);
}

TrackerBase::WorkerRules UaRules()
{
    TrackerBase::WorkerRules rules;
    rules.keepAliveCountsIdlePasses = false; // every keepAlivePasses passes, sent or not
    return rules;
}
} // namespace

UaTracker::UaTracker(TrackerEnvironment environment) : TrackerBase(std::move(environment), kWorkerName, UaRules())
{
    // Set before SetProduct, which joins the user agent from it.
    m_version = m_env.hostProductVersion;
    ReadSettings();
    SetProduct(nullptr);
    if (m_trackingId.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR UA ### No tracking-id found");
        return;
    }
    // Last, so that the worker finds the settings and the user agent filled.
    StartWorker();
}

UaTracker::~UaTracker()
{
    // The worker calls this class's overrides and uses its members, so it must end before they are
    // destroyed.
    StopWorker();
}

void UaTracker::ReadSettings()
{
    const std::wstring configPath = ConfigPath();
    const std::wstring url = Setting(configPath, L"UA", L"URL");
    std::wstring withoutPort;
    INTERNET_PORT port = 0;
    const bool https = HitRules::SplitHttpsEndpoint(url, withoutPort, port);
    CSingleLock lock(m_settingsLock);
    m_collectorUrl = url;
    // Atomic, because HasCollector reads it without taking the lock.
    m_hasCollector = https;
    m_protocolVersion = Setting(configPath, L"UA", L"Version", L"1");
    m_trackingId = Setting(configPath, L"UA", L"Id");
    m_partnerCode = Setting(configPath, L"install", L"phash");
    m_language = Setting(configPath, L"install", L"language");
    m_enabled = ReadIniInt(L"UA", L"Enabled", 0, configPath.c_str()) == 1;
}

bool UaTracker::StoredConsent()
{
    // The configuration switch and the base class's consent must both hold; the second is asked
    // only when the first is 1.
    return ReadIniInt(L"UA", L"Enabled", 0, ConfigPath().c_str()) == 1 && TrackerBase::StoredConsent();
}

bool UaTracker::WriteConsent(bool enabled)
{
    const std::wstring configPath = ConfigPath();
    // A missing entry reads as -1, which differs from both 1 and 0, so it is written too. A failed
    // write is only traced: the result comes from the base class.
    if (ReadIniInt(L"UA", L"Enabled", -1, configPath.c_str()) != (enabled ? 1 : 0) &&
        !WriteIniString(L"UA", L"Enabled", enabled ? L"1" : L"0", configPath.c_str()))
        CrashHandlerTraceW(TraceLevel::kInfo, L"Statbeacon: [UA] Enabled not stored in install.cfg (%lu)",
                           GetLastError());
    return TrackerBase::WriteConsent(enabled);
}

void UaTracker::Initialize(const wchar_t* initialPath)
{
    const std::wstring configPath = ConfigFor(initialPath);
    if (configPath.empty())
        return;
    // Must come before ReadSettings, which takes its path from ConfigPath.
    SetConfigPath(configPath);
    {
        CSingleLock lock(m_settingsLock);
        m_version = GetFileProductVersion(initialPath).GetString();
    }
    ReadSettings();
    // The product lock is taken before the settings lock, as in SetProduct; the opposite order in
    // one of them could deadlock the two.
    CSingleLock product(m_productLock);
    CSingleLock lock(m_settingsLock);
    m_userAgent = m_productName + L"/" + m_version + L" (" + m_env.systemText + L")";
}

void UaTracker::SetProduct(const wchar_t* productName)
{
    // Runs first, because the user agent below is joined from the new m_productName.
    TrackerBase::SetProduct(productName);
    CSingleLock product(m_productLock);
    {
        // The id is read again (from the registry) when next needed.
        CSingleLock lock(m_clientIdLock);
        m_clientId.clear();
    }
    CSingleLock lock(m_settingsLock);
    m_userAgent = m_productName + L"/" + m_version + L" (" + m_env.systemText + L")";
}

std::wstring UaTracker::UserAgent()
{
    CSingleLock lock(m_settingsLock);
    // A copy, so the caller can post with it while another thread changes the field.
    return m_userAgent;
}

// Takes the id from memory, then from the registry, and makes a new one if neither has a usable
// one. The lock is held throughout, so two threads cannot make two different ids.
std::wstring UaTracker::ClientId()
{
    CSingleLock lock(m_clientIdLock);
    if (!m_clientId.empty())
        return m_clientId;
    // Each host product has its own subkey, named by the MD5 of its name, and so its own id.
    const std::wstring key = m_env.registryKey + L"\\" + GetTextMD5(CString(m_env.hostProductName.c_str())).GetString();
    if (const UniqueKey opened = OpenRegKey(m_env.registryRoot, key, KEY_READ | KEY_WOW64_32KEY))
        m_clientId = RegReadStringValue(opened.Get(), L"CID").GetString();
    // This also covers a missing key or value: the id is then still empty and fails the check.
    if (!UaPayload::IsClientId(m_clientId))
    {
        const std::wstring identity = m_env.clientIdentity ? m_env.clientIdentity() : std::wstring();
        const DWORD ticks = m_env.ticks ? m_env.ticks() : GetTickCount();
        // With identity "ab" and tick count 5000 the digest is that of "ab5000"; the ticks make a
        // later id differ for the same identity.
        m_clientId =
            UaPayload::ClientIdFromDigest(GetTextMD5(CString((identity + std::to_wstring(ticks)).c_str())).GetString());
        // When the store fails, the new id still serves from memory until SetProduct clears it.
        if (RegWriteStringValue(m_env.registryRoot, key.c_str(), L"CID", m_clientId.c_str(), false) < 0)
            CrashHandlerTraceW(TraceLevel::kWarning,
                               L"Statbeacon: the client id could not be stored, a new one next run");
    }
    return m_clientId;
}

void UaTracker::TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price, const wchar_t* orderId,
                                 int quantity)
{
    // Checked before either hit is queued, so a refused sale leaves no half behind.
    if (!HitRules::IsSaleSendable(price, quantity))
    {
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: a sale of %d x %g is no amount to send, not sent",
                           quantity, price);
        return;
    }
    std::wstring order = orderId ? orderId : L"";
    // Both hits need the same order id, which ties the item to its transaction, so a missing one
    // is made once here from the client id and the ticks.
    if (order.empty())
        order = ClientId() + L"_" + std::to_wstring(m_env.ticks ? m_env.ticks() : GetTickCount());
    std::wstring partner;
    {
        CSingleLock lock(m_settingsLock);
        // Copied, so that the lock is free again before Append runs.
        partner = m_partnerCode;
    }
    TrackerHit transaction;
    transaction.type = HitType::Transaction;
    transaction.category = order;
    transaction.action = partner;
    transaction.value = UaPayload::TransactionValue(price, quantity);
    Append(std::move(transaction));
    TrackerHit item;
    item.type = HitType::Item;
    item.category = order;
    item.action = partner;
    item.label = itemCode ? itemCode : L"";
    item.value = UaPayload::ItemValue(price, quantity);
    Append(std::move(item));
}

void UaTracker::BeforeAppend(const TrackerHit& hit, const std::function<void(TrackerHit)>& append)
{
    if (!m_firstHitPending)
        return;
    // Cleared before append is called, so a call that came back here would not add a second start.
    // A first Event is queued as Start, Event; a first Start goes alone.
    m_firstHitPending = false;
    if (hit.type != HitType::Start)
    {
        TrackerHit start;
        start.type = HitType::Start;
        append(std::move(start));
    }
}

void UaTracker::Deliver(const TrackerHit& hit, IHitSender& sender)
{
    const std::wstring productName = ProductName();
    std::wstring payload;
    bool markerAdded = false;
    {
        CSingleLock lock(m_payloadLock);
        // Joined at the first delivered hit and then reused, so later payloads repeat the values
        // gathered here.
        if (!m_commonBuilt)
        {
            UaPayload::Common common;
            {
                // Released before ClientId is called, so the settings lock and the client id lock
                // are not held together here.
                CSingleLock settings(m_settingsLock);
                common.version = m_protocolVersion;
                common.trackingId = m_trackingId;
                common.partnerCode = m_partnerCode;
                common.language = m_language;
            }
            common.programFileName = FileNameOf(m_env.hostProgramPath);
            common.clientId = ClientId();
            common.clientIdentity = m_env.clientIdentity ? m_env.clientIdentity() : std::wstring();
            common.screenWidth = m_env.screenWidth;
            common.screenHeight = m_env.screenHeight;
            common.productName = productName;
            m_commonPart = UaPayload::CommonPart(common);
            m_commonBuilt = true;
        }
        payload = UaPayload::HitPayload(m_commonPart, hit, productName);
        // Left before the marker is touched, so a hit that posts nothing does not use up the
        // session start.
        if (payload.empty())
            return;
        if (m_startMarkerPending)
        {
            m_startMarkerPending = false;
            // A continued session uses up the pending flag without sending a marker.
            markerAdded = !m_sessionContinues;
            if (markerAdded)
                payload += L"&sc=start";
        }
    }
    std::wstring url;
    {
        CSingleLock lock(m_settingsLock);
        url = m_collectorUrl;
    }
    // The "?" is added in any case, so the configured URL must come without a query.
    url += L"?z=" + std::to_wstring(m_env.ticks ? m_env.ticks() : GetTickCount());
    const PostResult result = sender.Post(url, payload, UserAgent());
    // Any result but Offline finishes the hit, which is not queued again.
    if (result != PostResult::Offline)
    {
        m_offlineLogged = false;
        // Skipped once a stop is requested, so the pauses do not lengthen the shutdown.
        if (!m_stopRequested)
            (void)Sleep(kPauseBetweenHitsMs);
        return;
    }
    // The marker did not leave with this payload, so the next one has to carry it.
    if (markerAdded)
    {
        CSingleLock lock(m_payloadLock);
        m_startMarkerPending = true;
    }
    if (m_stopRequested)
    {
        // The end of the run: nothing can leave now.
        m_sendingStopped = true;
        return;
    }
    // One trace for each offline stretch: the flag is set here and cleared by the next post that
    // is not offline.
    if (!m_offlineLogged)
        CrashHandlerTraceW(TraceLevel::kInfo, L"Statbeacon: UA offline, hits kept and tried again in %lu s",
                           m_env.offlineWaitMs / 1000);
    m_offlineLogged = true;
    // The hit goes back, not its payload, so the next try joins the text again, with the restored
    // marker if one is due.
    m_queue.PutBack(hit);
    (void)Sleep(m_env.offlineWaitMs);
}
} // namespace tracker
