/*
 * Joins the URL of one KPI request from values the caller has gathered. Base and Language prepare
 * two of those values, and Build puts the query behind the base. Nothing is kept between calls, so
 * locking is left to the caller.
 */
#include "tracker/kpi/KpiRequest.h"

#include "tracker/core/HitRules.h"

#include <windows.h>

namespace tracker
{
namespace
{

std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}
} // namespace

namespace KpiRequest
{
std::wstring Base(const std::wstring& trackingUrl)
{
    // "a.php" becomes "a.php?" and "a.php?x=1" becomes "a.php?x=1&", so Build can add its first
    // parameter without a separator.
    return trackingUrl + (trackingUrl.find(L'?') == std::wstring::npos ? L"?" : L"&");
}

std::wstring Language(const std::wstring& languageSetting, const std::wstring& userLanguageCode)
{
    const size_t underscore = userLanguageCode.find(L'_');
    // Setting "en_US" with user code "de_AT" gives "en-at": the language comes from the setting,
    // the region from the user. A setting shorter than two characters is taken whole.
    const std::wstring region =
        underscore == std::wstring::npos ? userLanguageCode : userLanguageCode.substr(underscore + 1);
    return Lower(languageSetting.substr(0, 2) + L"-" + region);
}

std::wstring Build(const Request& request, const TrackerHit& hit)
{
    // Every text is encoded and the value is only its integer: no configuration
    // text or event can add or replace a parameter.
    std::wstring url = request.base + L"send_image=0&rec=1&apiv=1&idsite=" + HitRules::Enc(request.siteId);
    url += L"&ua=" + HitRules::Enc(request.userAgent);
    url += L"&url=" + HitRules::Enc(request.siteText);
    url += L"&uid=" + HitRules::Enc(request.installId);
    url += L"&lang=" + HitRules::Enc(request.language);
    url += L"&rand=" + std::to_wstring(request.ticks);
    url += L"&_rcn=" + HitRules::Enc(request.partnerCode);
    url += L"&_rck=" + HitRules::Enc(request.source);
    // Other hit types send the shared parameters alone.
    if (hit.type == HitType::Event)
        url += L"&e_c=" + HitRules::Enc(hit.category) + L"&e_a=" + HitRules::Enc(hit.action) + L"&e_n=" +
               HitRules::Enc(hit.label) + L"&e_v=" + HitRules::EventInteger(hit.value);
    return url;
}
} // namespace KpiRequest
} // namespace tracker
