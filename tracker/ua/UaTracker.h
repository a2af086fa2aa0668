#pragma once
// The Universal Analytics tracker: every hit becomes one POST of a
// Measurement Protocol payload to the collector [UA] URL (https only, no
// built-in one) for the property [UA] Id. It sends while [UA] Enabled is 1 and
// the user's consent holds as for every tracker. Without a property it starts no worker and
// sends nothing; without a collector it drops its hits.
//
// Without an Internet connection a hit is kept and tried again after
// offlineWaitMs, so the hits of a run arrive once the connection is back.
#include "tracker/core/TrackerBase.h"

#include <string>

namespace tracker
{
class UaTracker final : public TrackerBase
{
  public:
    explicit UaTracker(TrackerEnvironment environment);
    ~UaTracker() override;

    void Initialize(const wchar_t* initialPath) override;
    void TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price, const wchar_t* orderId,
                          int quantity) override;
    void SetProduct(const wchar_t* productName) override;

    // The persistent client id (36 characters), made and stored on first use.
    std::wstring ClientId();

  protected:
    void Deliver(const TrackerHit& hit, IHitSender& sender) override;
    void BeforeAppend(const TrackerHit& hit, const std::function<void(TrackerHit)>& append) override;
    bool HasCollector() const override { return m_hasCollector; }
    bool StoredConsent() override;
    bool WriteConsent(bool enabled) override;

  private:
    void ReadSettings();
    std::wstring UserAgent();

    CCriticalSection m_settingsLock;
    std::wstring m_collectorUrl;
    std::atomic<bool> m_hasCollector{false};
    std::wstring m_protocolVersion;
    std::wstring m_trackingId;
    std::wstring m_partnerCode;
    std::wstring m_language;
    std::wstring m_version;
    std::wstring m_userAgent;

    CCriticalSection m_clientIdLock;
    std::wstring m_clientId;

    CCriticalSection m_payloadLock;
    std::wstring m_commonPart;
    bool m_commonBuilt = false;
    bool m_startMarkerPending = true;
    bool m_firstHitPending = true;
    bool m_offlineLogged = false;
};
} // namespace tracker
