/*
 * Joins the payload of a hit in two steps: CommonPart gives the parameters that all hits share,
 * and HitPayload appends those of one hit. The client id functions make and check the id that goes
 * into the common part. TransactionValue and ItemValue prepare sale texts that HitPayload later
 * appends as they are, so a sale hit's value must come from them.
 */
#include "tracker/ua/UaPayload.h"

#include "tracker/core/HitRules.h"

#include <cwchar>
#include <cwctype>

namespace tracker
{
namespace
{
constexpr size_t kDigestLength = 32;

} // namespace

namespace UaPayload
{
std::wstring ClientIdFromDigest(std::wstring digest)
{
    if (digest.size() != kDigestLength)
        return std::wstring();
    // "0123456789abcdef0123456789abcdef" becomes "01234567-89ab-4def-a123-456789abcdef": the "c"
    // at 12 and the "0" at 16 are overwritten, then the dashes go in.
    digest[12] = L'4';
    digest[16] = L'a';
    return digest.substr(0, 8) + L"-" + digest.substr(8, 4) + L"-" + digest.substr(12, 4) + L"-" +
           digest.substr(16, 4) + L"-" + digest.substr(20);
}

bool IsClientId(const std::wstring& id)
{
    constexpr size_t kIdLength = 36;
    if (id.size() != kIdLength)
        return false;
    for (size_t at = 0; at < id.size(); ++at)
    {
        // The cuts at 8, 12, 16 and 20 move right by one for each dash before them, which gives 8,
        // 13, 18 and 23.
        const bool dash = at == 8 || at == 13 || at == 18 || at == 23;
        if (dash ? id[at] != L'-' : !std::iswxdigit(id[at]))
            return false;
    }
    return true;
}

std::wstring CommonPart(const Common& common)
{
    // The client id is the one text that goes in unencoded, so the caller must pass one of the
    // shape IsClientId accepts.
    return L"v=" + HitRules::Enc(common.version) + L"&tid=" + HitRules::Enc(common.trackingId) + L"&aip=1&ds=" +
           HitRules::Enc(common.programFileName) + L"&cid=" + common.clientId + L"&uid=" +
           HitRules::Enc(common.clientIdentity) + L"&cs=" + HitRules::Enc(common.partnerCode) + L"&cn=" +
           HitRules::Enc(L"(partners)") + L"&cm=" + HitRules::Enc(L"(direct)") + L"&sr=" +
           std::to_wstring(common.screenWidth) + L"x" + std::to_wstring(common.screenHeight) + L"&ul=" +
           HitRules::Enc(common.language) + L"&cd=" + HitRules::Enc(common.productName);
}

std::wstring HitPayload(const std::wstring& commonPart, const TrackerHit& hit, const std::wstring& productName)
{
    std::wstring payload = commonPart;
    switch (hit.type)
    {
    case HitType::Start:
        return payload + L"&t=pageview&dp=" + HitRules::Enc(L"/" + productName);
    case HitType::Page:
        return payload + L"&t=pageview&dp=" + HitRules::Enc(L"/" + hit.page);
    case HitType::Event:
        payload += L"&t=event&ec=" + HitRules::Enc(hit.category) + L"&ea=" + HitRules::Enc(hit.action);
        // An empty label or value is left out together with its key.
        if (!hit.label.empty())
            payload += L"&el=" + HitRules::Enc(hit.label);
        if (const std::wstring value = HitRules::EventInteger(hit.value); !value.empty())
            payload += L"&ev=" + value;
        return payload;
    case HitType::Transaction:
        // A sale reuses the event fields: category holds the order id, action the partner code and
        // value the prepared total.
        payload += L"&t=transaction&dp=" + HitRules::Enc(L"/" + productName) + L"&ti=" + HitRules::Enc(hit.category);
        if (!hit.action.empty())
            payload += L"&ta=" + HitRules::Enc(hit.action);
        if (!hit.value.empty())
            payload += L"&tr=" + hit.value;
        return payload;
    case HitType::Item:
        payload += L"&t=item&dp=" + HitRules::Enc(L"/" + productName) + L"&ti=" + HitRules::Enc(hit.category);
        if (!hit.action.empty())
            payload += L"&ta=" + HitRules::Enc(hit.action);
        payload += L"&in=" + HitRules::Enc(hit.label);
        // The value already carries its own "&ip=" and "&iq=" keys from ItemValue, so encoding it
        // would break them.
        return payload + hit.value;
    // These types post nothing, and the empty text tells the caller to drop the hit.
    case HitType::Variable:
    case HitType::None:
        break;
    }
    return std::wstring();
}

std::wstring TransactionValue(double price, int quantity)
{
    // The quantity is converted to double before the product, so a large sale cannot overflow an
    // int.
    return HitRules::Money(quantity * price);
}

std::wstring ItemValue(double price, int quantity)
{
    // The price stays that of one piece: for 3 pieces at 2.5 the item carries 2.5 and 3, while the
    // transaction carries the product, 7.5.
    return L"&ip=" + HitRules::Money(price) + L"&iq=" + std::to_wstring(quantity);
}
} // namespace UaPayload
} // namespace tracker
