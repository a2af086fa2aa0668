/*
 * Turns tracking calls into queued hits and runs the worker that takes them out and sends them.
 * Callers on other threads only append to the queue and set atomic flags; the worker rechecks
 * those flags and the stored consent for each hit before delivering it. Two failed tries end the
 * sending for the run, after which hits are still taken but dropped. Stopping records the time,
 * raises the stop flag and waits while the worker drains the queue within its limit. The
 * configuration path and the product name have a lock each and are handed out as copies.
 */
#include "tracker/core/TrackerBase.h"

#include "foundation/identity/UsageConsent.h"
#include "foundation/paths/InstallConfig.h"
#include "outside/crashhandler/include/CrashHandler.h"
#include "tracker/core/HitRules.h"

#include <utility>

namespace tracker
{
namespace
{
constexpr DWORD kSleepSliceMs = 20;

// A null or empty path and a folder both count as no file.
bool IsExistingFile(const wchar_t* path)
{
    const DWORD attributes = path && *path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

// The path is copied from m_env, not from the parameter, which has been moved from by then; this
// relies on m_env being declared before m_configPath. The worker is not started here because it
// calls virtual methods of the derived class.
TrackerBase::TrackerBase(TrackerEnvironment environment, const char* workerName, WorkerRules rules)
    : m_env(std::move(environment)), m_workerName(workerName), m_rules(rules), m_configPath(m_env.configPath)
{
}

TrackerBase::~TrackerBase()
{
    // Does nothing when the derived destructor has already stopped the worker. It has to do so
    // itself, since the worker calls overrides that no longer exist at this point.
    StopWorker();
}

void TrackerBase::StartWorker()
{
    if (!m_worker)
        m_worker =
            std::make_unique<WorkerThread>(&TrackerBase::WorkerProcedure, this, CrashHandlerThreadFilter, m_workerName);
    if (!m_worker->Start())
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: worker %hs did not start", m_workerName);
}

void TrackerBase::StopWorker()
{
    if (!m_worker)
        return;
    // Set before the flag: the worker reads the time only after it has seen m_stopRequested, and
    // would otherwise measure the drain from 0 and drop the queue at once.
    m_stopAt = GetTickCount64();
    m_stopRequested = true;
    // The loop bounds its own drain, so waiting without a limit ends.
    m_worker->StopAndWait();
    m_worker.reset();
}

std::wstring TrackerBase::Setting(const std::wstring& configPath, const wchar_t* section, const wchar_t* key,
                                  const wchar_t* fallback)
{
    return ReadIniString(section, key, KvString(fallback), configPath.c_str()).GetString();
}

std::wstring TrackerBase::ConfigFor(const wchar_t* initialPath) const
{
    if (!IsExistingFile(initialPath))
        return std::wstring();
    std::wstring besideFile = initialPath;
    // Keeps the folder with its backslash: "C:\App\app.exe" is cut to "C:\App\". Without a
    // backslash npos + 1 is 0, which leaves a bare "install.cfg".
    besideFile.resize(besideFile.find_last_of(L'\\') + 1);
    besideFile += L"install.cfg";
    return IsExistingFile(besideFile.c_str()) ? besideFile : m_env.configPath;
}

std::wstring TrackerBase::ConfigPath()
{
    CSingleLock lock(m_configLock);
    return m_configPath;
}

void TrackerBase::SetConfigPath(const std::wstring& configPath)
{
    CSingleLock lock(m_configLock);
    m_configPath = configPath;
}

bool TrackerBase::StoredConsent()
{
    // An absent or unreadable value is no consent.
    return UsageConsent::Holds(ConfigPath(), m_env.registryRoot, m_env.registryKey);
}

bool TrackerBase::WriteConsent(bool enabled)
{
    // The user's store first: it takes the choice even where install.cfg cannot be written.
    const bool user = UsageConsent::Write(m_env.registryRoot, m_env.registryKey, enabled);
    const std::wstring configPath = ConfigPath();
    const int value = enabled ? 1 : 0;
    // The default -1 equals neither choice, so a missing value gets written; a value that already
    // matches needs no write access to the file.
    const bool installation = ReadIniInt(L"install", L"tracking", -1, configPath.c_str()) == value ||
                              WriteIniString(L"install", L"tracking", enabled ? L"1" : L"0", configPath.c_str());
    if (!user || !installation)
        CrashHandlerTraceW(TraceLevel::kInfo, L"Statbeacon: the tracking choice %d not stored %ls", value,
                           user ? L"in install.cfg" : L"for the user");
    // The result comes from reading the consent back, not from the two writes, so one failed store
    // does not by itself mean failure.
    return StoredConsent() == enabled;
}

int TrackerBase::GetInterfaceVersion()
{
    return HitRules::kInterfaceVersion;
}

bool TrackerBase::IsEnabled()
{
    return m_enabled;
}

void TrackerBase::SetEnabled(bool enabled)
{
    if (!enabled)
    {
        // A withdrawal takes effect now: nothing queued before it leaves, and it is
        // stored for the user even when it was already off in install.cfg.
        m_enabled = false;
        // Comes after the flag is cleared, so that a hit the worker takes meanwhile is stopped by
        // MaySend.
        const size_t dropped = m_queue.Clear();
        if (dropped > 0)
            CrashHandlerTraceW(TraceLevel::kInfo, L"Statbeacon: tracking switched off, %u queued hits dropped",
                               static_cast<unsigned>(dropped));
        if (!WriteConsent(false))
            CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: the withdrawal could not be stored (%lu)",
                               GetLastError());
        return;
    }
    // Consent is read again because another process may have withdrawn it while this flag stayed
    // set; only when both hold is there no second activation event.
    if (m_enabled && StoredConsent())
        return;
    // The choice is stored before the activation is queued: the worker reads
    // the stored consent before each request and would drop the hit otherwise.
    if (!WriteConsent(true))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"ERROR Statbeacon: the tracking choice could not be stored (%lu)",
                           GetLastError());
        return;
    }
    // Set before the event is queued, or the worker could take the event first and drop it as
    // disabled.
    m_enabled = true;
    TrackEvent(L"TRACKER", L"ACTIVATED", L"", L"", L"", 0);
}

void TrackerBase::TrackStart()
{
    TrackerHit hit;
    hit.type = HitType::Start;
    Append(std::move(hit));
}

void TrackerBase::SetNoKeepAlive(bool noKeepAlive)
{
    m_noKeepAlive = noKeepAlive;
}

void TrackerBase::SetSessionContinues(bool sessionContinues)
{
    m_sessionContinues = sessionContinues;
}

void TrackerBase::TrackEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label,
                                 const wchar_t* value, const wchar_t* page)
{
    Append(HitRules::MakeEventText(category, action, label, value, page, ProductName()));
}

void TrackerBase::TrackEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                             const wchar_t* page, int once)
{
    Append(HitRules::MakeEvent(category, action, label, value, page, once, ProductName()));
}

void TrackerBase::TrackPage(const wchar_t* page)
{
    TrackerHit hit;
    hit.type = HitType::Page;
    hit.page = page ? page : L"";
    Append(std::move(hit));
}

// The first non-empty name wins: the argument, ProductTrackingName, ProductName, then the host's
// product name. The settings are read before the lock is taken, so ProductName never waits for
// file access.
void TrackerBase::SetProduct(const wchar_t* productName)
{
    std::wstring name = productName ? productName : L"";
    const std::wstring configPath = ConfigPath();
    if (name.empty())
        name = Setting(configPath, L"install", L"ProductTrackingName");
    if (name.empty())
        name = Setting(configPath, L"install", L"ProductName");
    if (name.empty())
        name = m_env.hostProductName;
    CSingleLock lock(m_productLock);
    m_productName = name;
}

std::wstring TrackerBase::ProductName()
{
    CSingleLock lock(m_productLock);
    return m_productName;
}

// The tracking calls and the worker's own keep-alive start both come through here, so BeforeAppend
// sees them alike.
void TrackerBase::Append(TrackerHit hit)
{
    const TrackerHit& incoming = hit;
    m_queue.Append(std::move(hit), [this, &incoming](const std::function<void(TrackerHit)>& append) {
        BeforeAppend(incoming, append);
    });
}

DWORD __cdecl TrackerBase::WorkerProcedure(ThreadParam* parameter)
{
    static_cast<TrackerBase*>(parameter)->RunWorker();
    return 0;
}

bool TrackerBase::MaySend()
{
    // The plain flags come first, so the stores behind StoredConsent are read only when nothing
    // else already forbids sending.
    return m_enabled && !m_sendingStopped && HasCollector() && StoredConsent();
}

// Sleeps in slices to notice a stop quickly: 50 ms become about 20, 20 and 10. Zero returns true
// at once unless a stop is requested.
bool TrackerBase::Sleep(DWORD milliseconds) const
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!m_stopRequested)
    {
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return true;
        ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kSleepSliceMs)));
    }
    return false;
}

void TrackerBase::Deliver(const TrackerHit& hit, IHitSender& sender)
{
    std::wstring url;
    std::wstring userAgent;
    // A hit refused here skips AfterSend and the pause, and does not count as a failed send.
    if (!PrepareRequest(hit, url, userAgent))
        return;
    bool sent = sender.Send(url, userAgent);
    if (!sent)
    {
        // During a stop the second try follows without a wait, to save drain time.
        if (!m_stopRequested)
            (void)Sleep(m_env.retryWaitMs);
        sent = sender.Send(url, userAgent);
    }
    AfterSend(hit, sent);
    if (!sent)
    {
        // Makes MaySend refuse the remaining hits, so a dead collector costs two time-outs per run
        // rather than two per hit.
        m_sendingStopped = true;
        CrashHandlerTraceW(TraceLevel::kWarning,
                           L"Statbeacon: the collector did not answer twice, no more sending in this run");
        return;
    }
    if (!m_stopRequested)
        (void)Sleep(m_env.pauseBetweenHitsMs);
}

void TrackerBase::RunWorker()
{
    WorkerStarting();
    RunLoop();
    WorkerEnded();
}

// Each pass empties the queue, then rests. With the default pacing a rest is 20 sleeps of 100 ms,
// so a new hit may wait about 2 s, and 100 idle passes make a keep-alive roughly every 200 s.
void TrackerBase::RunLoop()
{
    std::unique_ptr<IHitSender> sender = m_env.makeSender ? m_env.makeSender() : nullptr;
    int idlePasses = 0;
    size_t drainDropped = 0;
    for (;;)
    {
        TrackerHit hit = m_queue.Take();
        // Leaves only once the queue is empty, so hits queued before the stop still get their
        // chance.
        if (hit.type == HitType::None && m_stopRequested)
            break;
        ++idlePasses;
        bool delivered = false;
        for (; hit.type != HitType::None; hit = m_queue.Take())
        {
            if (m_stopRequested && GetTickCount64() - m_stopAt >= m_env.drainLimitMs)
            {
                // The 1 is the hit in hand, which Take has already removed from the queue.
                drainDropped += 1 + m_queue.Clear();
                break;
            }
            // The hit is gone once taken, so continuing drops it; without a sender the queue is
            // still emptied.
            if (!sender || !MaySend())
                continue;
            if (m_rules.sampleStats && m_env.samplingDigit != 7 && HitRules::IsStatsEvent(hit))
                continue;
            // Without this rule the count runs on through deliveries, giving start hits at a
            // steady pace.
            if (m_rules.keepAliveCountsIdlePasses)
                idlePasses = 0;
            Deliver(hit, *sender);
            delivered = true;
        }
        if (delivered)
            AfterDeliveries();
        if (idlePasses >= m_env.keepAlivePasses && !m_stopRequested && !m_sendingStopped)
        {
            // Starts over even when no start hit is allowed, so lifting SetNoKeepAlive does not
            // release one at once.
            idlePasses = 0;
            if (m_rules.keepAlive && !m_noKeepAlive && m_enabled)
                TrackStart();
        }
        for (int sleep = 0; sleep < m_env.idleSleepsPerPass && !m_stopRequested; ++sleep)
            (void)Sleep(m_env.idleSleepMs);
    }
    if (drainDropped > 0)
        CrashHandlerTraceW(TraceLevel::kWarning, L"Statbeacon: %u hits left unsent when the tracker ended",
                           static_cast<unsigned>(drainDropped));
}
} // namespace tracker
