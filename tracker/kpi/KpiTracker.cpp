/*
 * Turns each queued hit into one GET URL for the KPI collector. The constructor reads the
 * settings, joins the user agent and starts the worker of the base class; PrepareRequest then
 * builds a URL from those fields for each hit. Initialize can replace some of the fields while the
 * worker runs, so both take m_settingsLock. The destructor stops the worker before the fields go.
 */
#include "tracker/kpi/KpiTracker.h"

#include "foundation/paths/InstallConfig.h"
#include "foundation/system/FileVersionInfo.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tracker/core/HitRules.h"
#include "tracker/core/InstallId.h"
#include "tracker/kpi/KpiRequest.h"

#include <utility>

namespace tracker
{
namespace
{
constexpr char kWorkerName[] = "CZoTrackerPiWik::TrackingThreadFunction";

TrackerBase::WorkerRules KpiRules()
{
    TrackerBase::WorkerRules rules;
    rules.sampleStats = false;
    rules.keepAlive = false;
    return rules;
}
} // namespace

KpiTracker::KpiTracker(TrackerEnvironment environment) : TrackerBase(std::move(environment), kWorkerName, KpiRules())
{
    const std::wstring& configPath = m_env.configPath;
    m_enabled = StoredConsent();
    const std::wstring url = Setting(configPath, L"web", L"PIWIKURL");
    std::wstring withoutPort;
    INTERNET_PORT port = 0;
    // Only the yes or no is kept: the split parts are dropped, and the base is joined from the
    // full URL.
    m_hasCollector = HitRules::SplitHttpsEndpoint(url, withoutPort, port);
    m_base = KpiRequest::Base(url);
    m_siteId = Setting(configPath, L"install", L"kpisite", L"1");
    m_siteText = Setting(configPath, L"web", L"PIWIKSITE");
    m_language = KpiRequest::Language(Setting(configPath, L"install", L"language", L"en_US"), m_env.userLanguageCode);
    m_partnerCode = Setting(configPath, L"install", L"PHASH");
    m_source = Setting(configPath, L"install", L"KPISource");
    m_version = m_env.hostProductVersion;
    // Must come before the user agent, which takes its first part from ProductName.
    SetProduct(nullptr);
    m_userAgent = ProductName() + L"/" + m_version + L" (" + m_env.systemText + L")";
    // Last, because the worker may need the fields at once and the constructor fills them without
    // the lock.
    StartWorker();
}

KpiTracker::~KpiTracker()
{
    // Done here and not left to the base class: by the time its destructor runs, the members and
    // overrides the worker uses are gone.
    StopWorker();
}

void KpiTracker::Initialize(const wchar_t* initialPath)
{
    const std::wstring configPath = ConfigFor(initialPath);
    if (configPath.empty())
        return;
    // The first name found wins: the tracking name, the product name of the configuration, then
    // the one in the file's version data.
    std::wstring productName = Setting(configPath, L"install", L"ProductTrackingName");
    if (productName.empty())
        productName = Setting(configPath, L"install", L"ProductName");
    if (productName.empty())
        productName = GetFileProductName(initialPath).GetString();
    {
        CSingleLock lock(m_settingsLock);
        m_language = Setting(configPath, L"install", L"Language", L"en_II");
        m_partnerCode = Setting(configPath, L"install", L"PHASH");
        m_version = GetFileProductVersion(initialPath).GetString();
    }
    SetProduct(productName.c_str());
}

void KpiTracker::TrackTransaction(const wchar_t*, const wchar_t*, double, const wchar_t*, int) {}

bool KpiTracker::PrepareRequest(const TrackerHit& incoming, std::wstring& url, std::wstring& userAgent)
{
    TrackerHit hit = incoming;
    hit.once = false; // every occurrence counts here
    // Held until the URL is joined, so that one request never mixes fields from before and after
    // an Initialize.
    CSingleLock lock(m_settingsLock);
    // Fetched at the first request and then kept; an empty answer is asked for again at the next
    // one.
    if (m_installId.empty())
        m_installId = GetInstallId(m_env.registryRoot, m_env.registryKey);
    KpiRequest::Request request;
    request.base = m_base;
    request.siteId = m_siteId;
    request.userAgent = m_userAgent;
    request.siteText = m_siteText;
    request.installId = m_installId;
    request.language = m_language;
    request.ticks = m_env.ticks ? m_env.ticks() : GetTickCount();
    request.partnerCode = m_partnerCode;
    request.source = m_source;
    url = KpiRequest::Build(request, hit);
    userAgent = m_userAgent;
    return true;
}
} // namespace tracker
