#pragma once
// The classic collector's tracker: every hit becomes one HTTPS GET of the
// collector URL ([install] GAURL, ending in "?") for the property [install]
// GAID, with the visit values and the event history of this machine and host
// product. Without both settings (and an https:// collector) it sends nothing.
#include "tracker/classic/ClassicRequest.h"
#include "tracker/classic/EventHistory.h"
#include "tracker/classic/TraceBalloon.h"
#include "tracker/classic/VisitStore.h"
#include "tracker/core/TrackerBase.h"

#include <memory>
#include <vector>

namespace tracker
{
class ClassicTracker final : public TrackerBase
{
  public:
    explicit ClassicTracker(TrackerEnvironment environment);
    ~ClassicTracker() override;

    void Initialize(const wchar_t* initialPath) override;
    void TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price, const wchar_t* orderId,
                          int quantity) override;

    // The data folder of the stores, ending in a backslash.
    std::wstring DataFolder() const { return m_dataFolder; }

  protected:
    bool PrepareRequest(const TrackerHit& hit, std::wstring& url, std::wstring& userAgent) override;
    void AfterSend(const TrackerHit& hit, bool sent) override;
    void AfterDeliveries() override;
    void BeforeAppend(const TrackerHit& hit, const std::function<void(TrackerHit)>& append) override;
    bool HasCollector() const override { return m_hasCollector; }
    void WorkerStarting() override;
    void WorkerEnded() override;

  private:
    struct Settings;
    void ReadSettings(const std::wstring& configPath);
    // The stores of the host product; the folders are made only by the first request.
    void OpenStores();
    void EnsureDataFolder();
    // Under the settings lock: the identity, asked for once.
    const std::wstring& ClientIdentity();

    CCriticalSection m_settingsLock;
    std::wstring m_collectorUrl;
    bool m_hasCollector = false;
    std::wstring m_propertyId;
    std::wstring m_partnerCode;
    std::wstring m_language;
    std::wstring m_version;
    std::wstring m_hostProductName;
    std::wstring m_clientIdentity;
    std::wstring m_domainHash;
    std::wstring m_visitorNumber;
    unsigned long long m_counter = 0;
    bool m_firstHitPending = true;

    std::wstring m_dataFolder;
    // Made below the common application data folder, so created by the first request.
    std::vector<std::wstring> m_foldersToMake;
    std::unique_ptr<VisitStore> m_store;
    std::unique_ptr<Visit> m_visit;
    std::unique_ptr<EventHistory> m_history;
    // The request in flight: what a failed send takes back.
    std::wstring m_pendingPageViews;
    std::wstring m_pendingEventKey;
    // Only with [install] TrackingTraceBalloon=1; used by the worker alone.
    std::unique_ptr<TraceBalloon> m_balloon;
};
} // namespace tracker
