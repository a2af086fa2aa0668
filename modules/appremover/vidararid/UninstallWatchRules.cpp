/*
 * Compares a fresh uninstall list with the stored count and the keys already known, and decides
 * whether it deserves a report.
 */
#include "modules/appremover/vidararid/UninstallWatchRules.h"

#include <algorithm>
#include <cwctype>

namespace appremover
{
namespace
{
// Lower case, because the maker is lower-cased before the search.
constexpr const wchar_t* kPartnerMakers[] = {L"quendra", L"pallor", L"dunmore", L"tovrane"};
}

bool IsPartnerMaker(const std::wstring& manufacturer)
{
    std::wstring lower = manufacturer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    // A part is enough: "Pallor Software Ltd" matches "pallor".
    return std::any_of(std::begin(kPartnerMakers), std::end(kPartnerMakers),
                       [&](const wchar_t* maker) { return lower.find(maker) != std::wstring::npos; });
}

UninstallLook JudgeUninstallList(const std::vector<software::UninstallEntry>& list, DWORD storedCount,
                                 std::vector<std::wstring>& knownKeys)
{
    UninstallLook look;
    // Cast before subtracting, so removals give a negative: 38 listed against 40 stored is -2.
    look.newPrograms = static_cast<int>(list.size()) - static_cast<int>(storedCount);
    for (const software::UninstallEntry& entry : list)
    {
        if (std::find(knownKeys.begin(), knownKeys.end(), entry.ProductKey) != knownKeys.end())
            continue;
        knownKeys.push_back(entry.ProductKey);
        // A partner's bad program counts as bad, not as a partner's.
        if (entry.Category == software::kUninstallCategoryBad)
            look.found = entry;
        else if (IsPartnerMaker(entry.Manufacturer))
            look.partnerSeen = true;
    }
    // One new partner program mutes the whole look.
    look.report = !look.partnerSeen && (look.found.has_value() || look.newPrograms > 1);
    return look;
}
} // namespace appremover
