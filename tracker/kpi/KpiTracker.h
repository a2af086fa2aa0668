#pragma once
// The KPI tracker on the Piwik tracking API: every hit becomes one HTTPS GET
// of [web] PIWIKURL (https only, no built-in one) with the site id, the
// random installation id, language, campaign values and, for events, the
// event. No visit store, event counts, sampling, keep-alive or sales.
#include "tracker/core/TrackerBase.h"

#include <string>

namespace tracker
{
class KpiTracker final : public TrackerBase
{
  public:
    explicit KpiTracker(TrackerEnvironment environment);
    ~KpiTracker() override;

    void Initialize(const wchar_t* initialPath) override;
    void TrackTransaction(const wchar_t* itemName, const wchar_t* itemCode, double price, const wchar_t* orderId,
                          int quantity) override;

  protected:
    bool PrepareRequest(const TrackerHit& hit, std::wstring& url, std::wstring& userAgent) override;
    bool HasCollector() const override { return m_hasCollector; }

  private:
    CCriticalSection m_settingsLock;
    std::wstring m_base;
    bool m_hasCollector = false;
    std::wstring m_siteId;
    std::wstring m_siteText;
    std::wstring m_language;
    std::wstring m_partnerCode;
    std::wstring m_source;
    std::wstring m_version;
    std::wstring m_userAgent;
    std::wstring m_installId;
};
} // namespace tracker
