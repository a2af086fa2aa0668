#include "tracker/kpi/KpiRequest.h"

#include "tracker/core/HitRules.h"

#include <windows.h>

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
    return trackingUrl + (trackingUrl.find(L'?') == std::wstring::npos ? L"?" : L"&");
}

std::wstring Language(const std::wstring& languageSetting, const std::wstring& userLanguageCode)
{
    const size_t underscore = userLanguageCode.find(L'_');
    const std::wstring region =
        underscore == std::wstring::npos ? userLanguageCode : userLanguageCode.substr(underscore + 1);
    return Lower(languageSetting.substr(0, 2) + L"-" + region);
}

std::wstring Build(const Request& request, const TrackerHit& hit)
{
    std::wstring url = request.base + L"send_image=0&rec=1&apiv=1&idsite=" + request.siteId;
    url += L"&ua=" + request.userAgent;
    url += L"&url=" + request.siteText;
    url += L"&uid=" + request.installId;
    url += L"&lang=" + HitRules::Enc(request.language);
    url += L"&rand=" + std::to_wstring(request.ticks);
    url += L"&_rcn=" + request.partnerCode;
    url += L"&_rck=" + request.source;
    if (hit.type == HitType::Event)
        url += L"&e_c=" + HitRules::Enc(hit.category) + L"&e_a=" + HitRules::Enc(hit.action) + L"&e_n=" +
               HitRules::Enc(hit.label) + L"&e_v=" + hit.value;
    return url;
}
} // namespace KpiRequest
