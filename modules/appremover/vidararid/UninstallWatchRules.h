#pragma once
// What the uninstall watch makes of one look at the uninstall list: how many
// programs were added since the stored count, which new program should go,
// whether a partner's program came with them, and so whether to report.
//
//   std::vector<std::wstring> known = <"UnistallerVidaRarid_Ids">;
//   UninstallLook look = JudgeUninstallList(list, <"UnistallerVidaRarid_Count", default list.size()>, known);
//   if (ShouldStoreKnownKeys(look)) <write known>;
//   if (look.report && <main program runs>) look.report = false;
#include "modules/common/software/SoftwareProductRecord.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kKnownKeysValue[] = L"UnistallerVidaRarid_Ids";
constexpr wchar_t kListCountValue[] = L"UnistallerVidaRarid_Count";

struct UninstallLook
{
    int newPrograms = 0; // the list's growth against the stored count; negative after removals
    std::optional<software::UninstallEntry> found; // the last new bad program in list order
    bool partnerSeen = false;                      // a new program of a partner maker
    bool report = false;
};

// True when the maker, lower-cased, names one of the partners whose programs are never reported.
[[nodiscard]] bool IsPartnerMaker(const std::wstring& manufacturer);

// Judges the list against the stored count; every key not in knownKeys
// (exact comparison) is added to it.
[[nodiscard]] UninstallLook JudgeUninstallList(const std::vector<software::UninstallEntry>& list, DWORD storedCount,
                                               std::vector<std::wstring>& knownKeys);

// A report, or a partner's program, makes the new keys known for good: the
// same programs are never judged new again.
[[nodiscard]] inline bool ShouldStoreKnownKeys(const UninstallLook& look)
{
    return look.report || look.partnerSeen;
}
} // namespace appremover
