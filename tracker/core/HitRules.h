#pragma once
// The rules every tracker applies when a call becomes a hit, and the
// collector address check. Pure functions: no state, no system calls.
#include "tracker/core/TrackerHit.h"

#include <windows.h>

#include <wininet.h>

#include <string>

namespace tracker
{
namespace HitRules
{
constexpr int kInterfaceVersion = 8450;

// The value an event keeps: exactly "0", or a text whose leading blanks,
// optional sign and digits read as a non-zero integer ("12abc" stays as it
// is); anything else ("abc", "00", "") becomes empty.
std::wstring EventValue(const wchar_t* value);

// The event value as a parameter of the UA and KPI protocols, which take a
// non-negative integer: the decimal digits of the leading-digits reading
// ("12abc" gives "12", "007" gives "7"); empty for a negative value, for one
// without digits and for one beyond 18 digits. Nothing else of the text is
// sent, so no value can add or change a request's parameters.
std::wstring EventInteger(const std::wstring& value);

// TrackEvent: empty category and action become "unknown", the label stays,
// the page falls back to the product name; the once flag is the low byte.
TrackerHit MakeEvent(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                     const wchar_t* page, int once, const std::wstring& productName);
// TrackEventText: every empty text takes a default ("unknown", the value "0",
// the page the product name), and the value is not checked.
TrackerHit MakeEventText(const wchar_t* category, const wchar_t* action, const wchar_t* label, const wchar_t* value,
                         const wchar_t* page, const std::wstring& productName);

// True for "stats" in any case: such events go out only in sampled runs.
bool IsStatsEvent(const TrackerHit& hit);

// Every text put into a request: its UTF-8 bytes percent-encoded as the
// collectors decode them (UrlEncodeComponent).
std::wstring Enc(const std::wstring& text);
// An amount with two decimals and a dot.
std::wstring Money(double amount);
// The largest sale amount sent, either sign: far above any sale of the
// product, and small enough that its cents stay exact in a double.
constexpr double kMaxSaleAmount = 1e13;
// A sale whose price or total is no finite number within kMaxSaleAmount is
// not sent: infinity and NaN have no two-decimal form, and a huge amount
// would reach the collector cut short.
bool IsSaleSendable(double price, int quantity);

// A collector address as the HTTP client takes it: "https://server/path?..."
// with the port apart. False (and nothing set) for anything but https:// with a
// server, and for a port that is not a number from 1 to 65535.
bool SplitHttpsEndpoint(const std::wstring& url, std::wstring& withoutPort, INTERNET_PORT& port);
} // namespace HitRules
} // namespace tracker
