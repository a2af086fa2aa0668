#pragma once
// What the trackers share: the ITracker calls that only build a hit, consent,
// the product name, the queue and the worker loop. A tracker adds how a hit
// becomes a request and what happens around a send.
//
// Life of a tracker:
//   auto* tracker = new ClassicTracker(environment);   // reads install.cfg, starts its worker
//   tracker->TrackEvent(...);                          // any thread: appends a hit
//   delete static_cast<ThreadParam*>(tracker);         // stops the worker, which drains
//                                                      // the queue for at most drainLimitMs
// A hit is sent only while the tracker is enabled, the user's consent holds at
// that moment (install.cfg [install] tracking is 1 and the user has not
// withdrawn it in the per-user store, UsageConsent.h: another process may have
// done so) and the tracker has a collector; any other hit is dropped unseen by
// the stores.
#include "foundation/identity/Tracker.h"
#include "platform/CriticalSection.h"
#include "platform/ThreadParam.h"
#include "platform/WorkerThread.h"
#include "tracker/core/HitQueue.h"
#include "tracker/core/TrackerEnvironment.h"

#include <atomic>
#include <memory>
#include <string>

namespace tracker
{
class TrackerBase : public ITracker, public ThreadParam
{
  public:
    // Where the trackers' workers differ.
    struct WorkerRules
    {
        // STATS events only in runs sampled 7.
        bool sampleStats = true;
        // A start hit after keepAlivePasses passes of the worker.
        bool keepAlive = true;
        // Whether a delivered hit starts the count of those passes again.
        bool keepAliveCountsIdlePasses = true;
    };

    ~TrackerBase() override;
    TrackerBase(const TrackerBase&) = delete;
    TrackerBase& operator=(const TrackerBase&) = delete;

    int GetInterfaceVersion() override;
    bool IsEnabled() override;
    void SetEnabled(bool enabled) override;
    void TrackStart() override;
    void SetNoKeepAlive(bool noKeepAlive) override;
    void SetSessionContinues(bool sessionContinues) override;
    void TrackEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                        const wchar_t* page) override;
    void TrackEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                    const wchar_t* page, int once) override;
    void TrackPage(const wchar_t* page) override;
    void SetProduct(const wchar_t* productName) override;

    // The product name as hits and requests use it.
    std::wstring ProductName();
    // True once sending has given up for this run.
    bool IsSendingStopped() const { return m_sendingStopped; }

  protected:
    TrackerBase(TrackerEnvironment environment, const char* workerName, WorkerRules rules);

    // What one hit becomes for a GET: false drops it without a request (url then unused).
    virtual bool PrepareRequest(const TrackerHit& hit, std::wstring& url, std::wstring& userAgent) { return false; }
    // After both tries of a request: sent or not.
    virtual void AfterSend(const TrackerHit& hit, bool sent) {}
    // One hit on its way: by default a GET with one retry after retryWaitMs,
    // then no more sending in this run.
    virtual void Deliver(const TrackerHit& hit, IHitSender& sender);
    // On the worker's thread, before its first and after its last hit.
    virtual void WorkerStarting() {}
    virtual void WorkerEnded() {}
    // After a pass of the worker that delivered hits, before it waits again.
    virtual void AfterDeliveries() {}
    // The first-hit rules, run under the queue lock before a hit is appended.
    virtual void BeforeAppend(const TrackerHit& hit, const std::function<void(TrackerHit)>& append) {}
    // True when the tracker has somewhere to send to.
    virtual bool HasCollector() const = 0;
    // The stored consent, read now: [install] tracking of the configuration is 1
    // and the user has not withdrawn it.
    virtual bool StoredConsent();
    // Stores the choice for the user and in the configuration; true when the
    // stored consent now reads as the choice (a withdrawal needs only the user's store).
    virtual bool WriteConsent(bool enabled);
    // Waits up to the time, ending early when the tracker stops; false then.
    bool Sleep(DWORD milliseconds) const;

    // Starts the worker; the derived constructor calls it once its settings are read.
    void StartWorker();
    // Stops the worker and waits for its end; every derived destructor calls it first.
    void StopWorker();
    void Append(TrackerHit hit);
    // A value of an install.cfg; the fallback when missing.
    static std::wstring Setting(const std::wstring& configPath, const wchar_t* section, const wchar_t* key,
                                const wchar_t* fallback = L"");
    // What Initialize reads for a file: the install.cfg beside it, else the
    // host program's; empty when the path names no existing file.
    std::wstring ConfigFor(const wchar_t* initialPath) const;
    // The install.cfg the tracker reads (Initialize may point it elsewhere).
    std::wstring ConfigPath();
    void SetConfigPath(const std::wstring& configPath);

    TrackerEnvironment m_env;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_noKeepAlive{false};
    std::atomic<bool> m_sessionContinues{false};
    std::atomic<bool> m_sendingStopped{false};
    std::atomic<bool> m_stopRequested{false};
    CCriticalSection m_productLock;
    std::wstring m_productName;
    HitQueue m_queue;

  private:
    static DWORD __cdecl WorkerProcedure(ThreadParam* parameter);
    void RunWorker();
    void RunLoop();
    bool MaySend();

    const char* m_workerName;
    WorkerRules m_rules;
    CCriticalSection m_configLock;
    std::wstring m_configPath;
    std::unique_ptr<WorkerThread> m_worker;
    ULONGLONG m_stopAt = 0;
};
} // namespace tracker
