/*
 * Turns plain values into the page's decisions without touching a window, so the results depend on
 * the arguments alone. DriverSortKey packs column and direction into one number and
 * IsRowInOrderAfter takes it apart again, so the two must change together.
 */
#include "modules/drivefresh/page/DriverPageRules.h"

namespace drivefresh
{
namespace
{
constexpr int kKeysPerColumn = 2;

// The pattern's first "%s" and first "%d" filled in one pass: what is put in is never read again.
std::wstring Filled(const std::wstring& pattern, const std::wstring& text, const std::wstring& number)
{
    std::wstring out;
    bool textDone = false;
    bool numberDone = false;
    for (size_t at = 0; at < pattern.size(); ++at)
    {
        // The length check keeps a lone "%" at the end from reading past the pattern. It is copied
        // like other characters, as is a second "%s" or "%d".
        if (pattern[at] == L'%' && at + 1 < pattern.size())
        {
            if (pattern[at + 1] == L's' && !textDone)
            {
                out += text;
                textDone = true;
                ++at;
                continue;
            }
            if (pattern[at + 1] == L'd' && !numberDone)
            {
                out += number;
                numberDone = true;
                ++at;
                continue;
            }
        }
        out += pattern[at];
    }
    return out;
}
} // namespace

// An installation that has not been judged cannot hold the list back, whatever its status says.
DriverPageView ChoosePageView(double level, size_t packageCount, bool pendingJudged, PendingInstallStatus status)
{
    if (level <= 0.0 || packageCount == 0)
        return DriverPageView::AllClear;
    return pendingJudged && status == PendingInstallStatus::RestartNeeded ? DriverPageView::PendingInstallation
                                                                          : DriverPageView::PackageList;
}

// A total of 1 still takes the single text. There "%d" is handed in as its own replacement, so it
// stays in the text as written.
std::wstring PendingInstallationText(const std::wstring& single, const std::wstring& multi, const std::wstring& name,
                                     int totalRestarts)
{
    // The texts come from Texts.ini and the name from the state file: neither is a printf format.
    return totalRestarts > 1 ? Filled(multi, name, std::to_wstring(totalRestarts)) : Filled(single, name, L"%d");
}

// Class descending gives 1 * 2 + 1 = 3.
int DriverSortKey(DriverColumn column, bool descending)
{
    return static_cast<int>(column) * kKeysPerColumn + (descending ? 1 : 0);
}

bool IsRowInOrderAfter(const DriverRowOrder& row, const DriverRowOrder& previous, int key)
{
    if (!row.hasPackage || !previous.hasPackage)
        return true;
    switch (key)
    {
    case 0:
        return row.name.compare(previous.name) >= 0;
    case 1:
        return row.name.compare(previous.name) <= 0;
    case 2:
        return row.deviceClass.compare(previous.deviceClass) >= 0;
    case 3:
        return row.deviceClass.compare(previous.deviceClass) <= 0;
    case 4:
        // False just for an open row behind an ignored one, the single pairing that has to change;
        // key 5 mirrors it.
        return !(!row.ignored && previous.ignored);
    case 5:
        return !(row.ignored && !previous.ignored);
    default:
        return true;
    }
}

std::wstring AdminPageUrl(const std::wstring& serviceUrl, int packageId)
{
    // Without "://" the host starts at the first character. A port, path or query ends it and is
    // dropped.
    const size_t scheme = serviceUrl.find(L"://");
    const size_t hostStart = scheme == std::wstring::npos ? 0 : scheme + 3;
    const size_t hostEnd = serviceUrl.find_first_of(L"/?#:@\\", hostStart);
    const std::wstring host =
        serviceUrl.substr(hostStart, hostEnd == std::wstring::npos ? std::wstring::npos : hostEnd - hostStart);
    // A user part before "@" would make the host something else than it seems.
    if (host.empty() || packageId < 0 || (hostEnd != std::wstring::npos && serviceUrl[hostEnd] == L'@'))
        return L"";
    return L"https://" + host + L"/zosvc/administration/packageEdit/" + std::to_wstring(packageId);
}
} // namespace drivefresh
