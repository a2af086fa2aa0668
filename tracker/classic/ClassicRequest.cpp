/*
 * Builds the URL of a web measurement request as text, from values the caller has already
 * gathered. Build joins the general parameters, the part that depends on the hit type and the
 * cookie text, which it encodes as a single value. Sale hits arrive with a value prepared by the
 * two functions at the end, so KindPart appends that value as it stands. No state is kept between
 * calls.
 */
#include "tracker/classic/ClassicRequest.h"

#include "foundation/identity/Md5.h"
#include "tracker/core/HitRules.h"

#include <windows.h>

#include <cwchar>

namespace tracker
{
namespace
{

std::wstring Upper(std::wstring text)
{
    // The text is converted in place and by length, so its size stays the same.
    if (!text.empty())
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// A value inside the bracketed event text ("5(a*b*c)(v)"), whose own marks
// the collector escapes with "'": upper case as the protocol sends it, the
// marks escaped, then encoded like any other value.
std::wstring EventField(const std::wstring& value)
{
    // One pass over the upper-cased text, so the quote that an escape brings in is not escaped
    // again: "a*b" becomes "A'2B" and "it's" becomes "IT'0S".
    std::wstring escaped;
    for (const wchar_t character : Upper(value))
    {
        switch (character)
        {
        case L'\'':
            escaped += L"'0";
            break;
        case L')':
            escaped += L"'1";
            break;
        case L'*':
            escaped += L"'2";
            break;
        case L'!':
            escaped += L"'3";
            break;
        default:
            escaped += character;
        }
    }
    return HitRules::Enc(escaped);
}

} // namespace

namespace ClassicRequest
{
std::wstring DigitForm(const std::wstring& text)
{
    std::wstring digits;
    for (const wchar_t character : text)
        digits += std::to_wstring(static_cast<unsigned>(character));
    return digits;
}

std::wstring DomainHash(const std::wstring& propertyId)
{
    const std::wstring md5 = GetTextMD5(CString(propertyId.c_str())).GetString();
    // Each hex character gives two or three digits, so ten characters are enough for nine digits:
    // a text starting "3f2a" yields 51, 102, 50 and 97, and so "511025097".
    return DigitForm(md5.substr(0, 10)).substr(0, 9);
}

std::wstring VisitorNumber(const std::wstring& clientIdentity)
{
    return DigitForm(clientIdentity);
}

std::wstring EventKey(const TrackerHit& hit)
{
    // The hit's value is left out of the key, so events that differ only in their value share one
    // count.
    const std::wstring joined = hit.category + L"_" + hit.action + L"_" + hit.label + L"_" + hit.page;
    return GetTextMD5(CString(joined.c_str())).GetString();
}

std::wstring KindPart(const TrackerHit& hit, const std::wstring& productName)
{
    switch (hit.type)
    {
    case HitType::Start:
        return L"&utmp=" + HitRules::Enc(productName);
    case HitType::Page:
        return L"&utmp=" + HitRules::Enc(hit.page);
    case HitType::Transaction:
        // The value already holds whole "&name=value" parameters with encoded texts; encoding it
        // again would destroy its separators.
        return L"&utmt=tran&utmp=" + HitRules::Enc(productName) + hit.value;
    case HitType::Item:
        return L"&utmt=item&utmp=" + HitRules::Enc(productName) + hit.value;
    case HitType::Variable: {
        // The slot from the category is repeated in all three groups to tie them together:
        // category "1", label "PHASH", value "ab" and action "2" give "8(1!PHASH)9(1!AB)11(1!2)".
        const std::wstring slot = EventField(hit.category);
        const std::wstring u = L"8(" + slot + L"!" + EventField(hit.label) + L")9(" + slot + L"!" +
                               EventField(hit.value) + L")11(" + slot + L"!" + EventField(hit.action) + L")";
        return L"&utmt=event&utme=" + u + L"&utmp=" + HitRules::Enc(hit.page);
    }
    case HitType::Event: {
        const std::wstring u = L"5(" + EventField(hit.category) + L"*" + EventField(hit.action) + L"*" +
                               EventField(hit.label) + L")(" + EventField(hit.value) + L")";
        return L"&utmt=event&utme=" + u + L"&utmp=" + HitRules::Enc(hit.page);
    }
    case HitType::None:
        break;
    }
    return std::wstring();
}

std::wstring CookieText(const Request& request)
{
    const std::wstring& h = request.domainHash;
    const Visit& v = request.visit;
    std::wstring text = L"__utma=" + h + L"." + request.visitorNumber + L"." + v.first + L"." + v.previous + L"." +
                        v.current + L"." + v.count;
    text += L";+__utmb=" + h + L"." + v.pageViews + L".10." + v.current;
    text += L";+__utmc=" + h;
    // The campaign's value is encoded inside the cookie, as the collector keeps it: no code
    // can end the field ("|"), the cookie (";") or add one of its own.
    if (!request.partnerCode.empty())
        text += L";+__utmz=" + h + L"." + v.current + L"." + v.count + L".1." + L"utmcsr=(" +
                HitRules::Enc(request.partnerCode) + L")|utmccn=(partners)|utmcmd=(unknown)";
    return text;
}

std::wstring Build(const Request& request, const TrackerHit& hit)
{
    std::wstring url = request.collectorUrl;
    url += L"utmwv=5.4.3";
    url += L"&utms=" + HitRules::Enc(request.visit.pageViews);
    url += L"&utmn=" + std::to_wstring(request.counter);
    url += L"&utmac=" + HitRules::Enc(request.propertyId);
    url += L"&utmsr=" + std::to_wstring(request.screenWidth) + L"x" + std::to_wstring(request.screenHeight);
    // KindPart returns text that starts with "&", or nothing for HitType::None, so it is joined
    // without a separator.
    url += KindPart(hit, request.productName);
    url += L"&utmhn=" + HitRules::Enc(request.productName);
    url += L"&utmcs=UTF-8";
    url += L"&utmdt=" + HitRules::Enc(request.productName);
    url += L"&utmul=" + HitRules::Enc(request.language);
    url += L"&utmr=" + HitRules::Enc(request.productName);
    url += L"&aip=1";
    // The partner code inside is encoded a second time here, so decoding the request once gives
    // back the cookie text with the code still encoded.
    url += L"&utmcc=" + HitRules::Enc(CookieText(request));
    return url;
}

std::wstring TransactionValue(const std::wstring& orderId, const std::wstring& partnerCode, double price, int quantity)
{
    // Two pieces at 10.0 give a total of 20.0, and 0.19 of that, 3.8, goes into the last
    // parameter.
    const double total = quantity * price;
    return L"&utmtid=" + HitRules::Enc(orderId) + L"&utmtst=" + HitRules::Enc(partnerCode) + L"&utmtto=" +
           HitRules::Money(total) + L"&utmtsp=0.00&utmttx=" + HitRules::Money(total * 0.19);
}

std::wstring ItemValue(const std::wstring& orderId, const std::wstring& itemCode, const std::wstring& itemName,
                       double price, int quantity, const std::wstring& language)
{
    // The price here is for one piece, unlike the transaction's total: three pieces at 5.0 send
    // the price 5.0 and the quantity 3, against a total of 15.0. Both functions need the same
    // order id, as it is what links the item to its sale.
    return L"&utmtid=" + HitRules::Enc(orderId) + L"&utmipc=" + HitRules::Enc(itemCode) + L"&utmipn=" +
           HitRules::Enc(itemName) + L"&utmipr=" + HitRules::Money(price) + L"&utmiqt=" + std::to_wstring(quantity) +
           L"&utmiva=" + HitRules::Enc(language);
}
} // namespace ClassicRequest
} // namespace tracker
