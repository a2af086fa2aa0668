#pragma once
// The Measurement Protocol texts of the Universal Analytics tracker. Pure
// functions: the tracker gathers the values, these only join them.
#include "tracker/core/TrackerHit.h"

#include <string>

namespace tracker
{
namespace UaPayload
{
struct Common
{
    std::wstring version;
    std::wstring trackingId;
    std::wstring programFileName;
    std::wstring clientId;
    std::wstring clientIdentity;
    std::wstring partnerCode;
    int screenWidth = 0;
    int screenHeight = 0;
    std::wstring language;
    std::wstring productName;
};

// The client id from a 32-character MD5 text: "4" at 12 and "a" at 16, then
// dashes before 8, 12, 16 and 20 (36 characters, the grouping of a UUID).
// Empty for a text of another length.
std::wstring ClientIdFromDigest(std::wstring digest);
// True for the shape ClientIdFromDigest makes: hexadecimal digits in groups
// of 8-4-4-4-12 joined by dashes. A stored id of any other shape is made anew,
// so the registry cannot put text into the payload.
bool IsClientId(const std::wstring& id);
// v, tid, aip, ds, cid, uid, cs, cn, cm, sr, ul, cd joined by "&".
std::wstring CommonPart(const Common& common);
// The common part and the hit's own parameters; empty for a hit that posts nothing.
std::wstring HitPayload(const std::wstring& commonPart, const TrackerHit& hit, const std::wstring& productName);

// The prepared values of a sale: the transaction's total and the item's price and quantity.
std::wstring TransactionValue(double price, int quantity);
std::wstring ItemValue(double price, int quantity);
} // namespace UaPayload
} // namespace tracker
