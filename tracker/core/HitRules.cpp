/*
 * Turns raw caller input into hits and decides which values, sales and collector addresses are
 * usable. The event builders replace null or empty fields with defaults, and the remaining
 * functions are stateless checks and conversions that report unusable input as an empty text or
 * false.
 */
#include "tracker/core/HitRules.h"

#include "foundation/net/UrlEncode.h"

#include <cmath>
#include <cwchar>
#include <cwctype>

namespace tracker
{
namespace
{
std::wstring Text(const wchar_t* text)
{
    // A std::wstring must not be built from a null pointer.
    return text ? text : L"";
}

std::wstring OrDefault(const wchar_t* text, const wchar_t* fallback)
{
    return text && *text ? text : fallback;
}

// The leading-digits reading: blanks, a sign, then digits up to the first
// other character. True when that reads as a number other than 0.
bool ReadsAsNonZero(const std::wstring& text)
{
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        ++at;
    bool nonZero = false;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        nonZero = nonZero || text[at] != L'0';
    return nonZero;
}
} // namespace

namespace HitRules
{
// Gives the leading whole number as plain digits, or nothing if there is none: " +007abc" gives
// "7", while "-5" and "abc" give an empty text.
std::wstring EventInteger(const std::wstring& value)
{
    constexpr size_t kMostDigits = 18; // stays below 2^63 whatever the digits
    size_t at = 0;
    while (at < value.size() && std::iswspace(value[at]))
        ++at;
    if (at < value.size() && value[at] == L'-')
        return std::wstring();
    if (at < value.size() && value[at] == L'+')
        ++at;
    // Stops at the last digit, so "000" still gives "0".
    while (at + 1 < value.size() && value[at] == L'0' && value[at + 1] >= L'0' && value[at + 1] <= L'9')
        ++at;
    size_t end = at;
    while (end < value.size() && value[end] >= L'0' && value[end] <= L'9')
        ++end;
    if (end == at || end - at > kMostDigits)
        return std::wstring();
    return value.substr(at, end - at);
}

std::wstring EventValue(const wchar_t* value)
{
    const std::wstring text = Text(value);
    // The text is kept whole, not cut to its number: "12abc" and "-3" pass unchanged, while "abc"
    // and "00" become empty.
    return text == L"0" || ReadsAsNonZero(text) ? text : std::wstring();
}

TrackerHit MakeEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                     const wchar_t* page, int once, const std::wstring& productName)
{
    TrackerHit hit;
    hit.type = HitType::Event;
    hit.category = OrDefault(category, L"unknown");
    hit.action = OrDefault(action, L"unknown");
    hit.label = Text(label);
    hit.value = EventValue(value);
    hit.page = OrDefault(page, productName.c_str());
    // Only the low byte counts, so 256 reads as false.
    hit.once = (once & 0xFF) != 0;
    return hit;
}

TrackerHit MakeEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                         const wchar_t* page, const std::wstring& productName)
{
    TrackerHit hit;
    hit.type = HitType::Event;
    // Unlike MakeEvent, any non-empty value is taken as it is, and a missing one becomes "0".
    hit.value = OrDefault(value, L"0");
    hit.category = OrDefault(category, L"unknown");
    hit.label = OrDefault(label, L"unknown");
    hit.action = OrDefault(action, L"unknown");
    hit.page = OrDefault(page, productName.c_str());
    return hit;
}

std::wstring Enc(const std::wstring& text)
{
    return UrlEncodeComponent(text);
}

std::wstring Money(double amount)
{
    wchar_t buffer[64] = {};
    swprintf(buffer, 64, L"%.2f", amount);
    return buffer;
}

bool IsSaleSendable(double price, int quantity)
{
    // Both amounts are checked because a quantity of 0 would hide an oversized price. Negative
    // amounts pass within the same limit.
    const double total = quantity * price;
    return std::isfinite(price) && std::isfinite(total) && std::fabs(price) <= kMaxSaleAmount &&
           std::fabs(total) <= kMaxSaleAmount;
}

bool IsStatsEvent(const TrackerHit& hit)
{
    return hit.type == HitType::Event &&
           CompareStringOrdinal(hit.category.c_str(), -1, L"STATS", -1, TRUE) == CSTR_EQUAL;
}

bool SplitHttpsEndpoint(const std::wstring& url, std::wstring& withoutPort, INTERNET_PORT& port)
{
    constexpr wchar_t kScheme[] = L"https://";
    constexpr size_t kSchemeLength = 8;
    // The length check comes first because the comparison reads eight characters of the address.
    if (url.size() <= kSchemeLength ||
        CompareStringOrdinal(url.c_str(), kSchemeLength, kScheme, -1, TRUE) != CSTR_EQUAL)
        return false;
    const size_t serverEnd = url.find_first_of(L"/?", kSchemeLength);
    const std::wstring authority =
        url.substr(kSchemeLength, serverEnd == std::wstring::npos ? std::wstring::npos : serverEnd - kSchemeLength);
    const size_t colon = authority.find(L':');
    const std::wstring server = authority.substr(0, colon);
    // Refuses "user@host"; "user:pw@host" passes here, as the server ends at the first colon, but
    // fails the digit check below.
    if (server.empty() || server.find(L'@') != std::wstring::npos)
        return false;
    INTERNET_PORT parsed = INTERNET_DEFAULT_HTTPS_PORT;
    if (colon != std::wstring::npos)
    {
        const std::wstring digits = authority.substr(colon + 1);
        // Five digits at most keep the conversion from overflowing; the range check then refuses 0
        // and values such as 70000.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            return false;
        const unsigned long number = std::wcstoul(digits.c_str(), nullptr, 10);
        if (number == 0 || number > 65535)
            return false;
        parsed = static_cast<INTERNET_PORT>(number);
    }
    withoutPort = std::wstring(kScheme) + server + (serverEnd == std::wstring::npos ? L"" : url.substr(serverEnd));
    port = parsed;
    return true;
}
} // namespace HitRules
} // namespace tracker
