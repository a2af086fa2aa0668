#pragma once
// The KPI tracker's request on the Piwik tracking API. Pure functions.
#include "tracker/core/TrackerHit.h"

#include <string>

namespace tracker
{
namespace KpiRequest
{
struct Request
{
    std::wstring base; // the tracking URL with its "?" or "&"
    std::wstring siteId;
    std::wstring userAgent;
    std::wstring siteText;
    std::wstring installId;
    std::wstring language;
    unsigned long ticks = 0;
    std::wstring partnerCode;
    std::wstring source;
};

// The tracking URL followed by "?", or by "&" when it already holds a query.
std::wstring Base(const std::wstring& trackingUrl);
// Lower case of the first two characters of the setting, "-" and the region
// of the user's language code (the part after its first "_", else all of it).
std::wstring Language(const std::wstring& languageSetting, const std::wstring& userLanguageCode);
std::wstring Build(const Request& request, const TrackerHit& hit);
} // namespace KpiRequest
} // namespace tracker
