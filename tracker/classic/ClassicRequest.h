#pragma once
// The classic collector's request text, parameter by parameter, and the
// numbers derived from the property id and the client identity. Pure
// functions: the tracker gathers the values, these only join them.
#include "tracker/core/TrackerHit.h"

#include <string>

namespace tracker
{
namespace ClassicRequest
{
// The visitor as the cookie parameter describes it.
struct Visit
{
    std::wstring first;
    std::wstring previous;
    std::wstring current;
    std::wstring count;
    std::wstring pageViews;
};

struct Request
{
    std::wstring collectorUrl; // ends in "?"
    unsigned long long counter = 0;
    std::wstring propertyId;
    int screenWidth = 0;
    int screenHeight = 0;
    std::wstring productName;
    std::wstring language;
    std::wstring domainHash;
    std::wstring visitorNumber;
    std::wstring partnerCode;
    Visit visit;
};

// Each character as the decimal value of its code ("a0" gives "9748").
std::wstring DigitForm(const std::wstring& text);
// The first 9 digits of the digit form of the first 10 characters of the id's MD5 text.
std::wstring DomainHash(const std::wstring& propertyId);
// The digit form of the client identity.
std::wstring VisitorNumber(const std::wstring& clientIdentity);
// The event history's key: MD5 of category, action, label and page joined by "_".
std::wstring EventKey(const TrackerHit& hit);

// "&utmt=..." and "&utmp=..." for the hit; an event's value must be filled in already.
std::wstring KindPart(const TrackerHit& hit, const std::wstring& productName);
// The __utma, __utmb, __utmc (and with a partner code __utmz) cookie text as the
// collector reads it once the request is decoded: "__utma=...;+__utmb=...".
// The request carries it encoded as one value.
std::wstring CookieText(const Request& request);
// The whole request URL for one hit.
std::wstring Build(const Request& request, const TrackerHit& hit);

// The prepared values of a sale, the transaction's and the item's, every text encoded.
std::wstring TransactionValue(const std::wstring& orderId, const std::wstring& partnerCode, double price, int quantity);
std::wstring ItemValue(const std::wstring& orderId, const std::wstring& itemCode, const std::wstring& itemName,
                       double price, int quantity, const std::wstring& language);
} // namespace ClassicRequest
} // namespace tracker
