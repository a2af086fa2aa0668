#pragma once
// The uninstall list's pure rules: the categories local facts give, the
// list's order and its entries.
#include "modules/common/software/SoftwareProductRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace software
{
// True when the install time (seconds since 1970) falls on the local day of
// now; an unknown install time (0 or less) never does.
[[nodiscard]] bool IsInstalledOnDayOf(int64_t installDate, int64_t now);

// Programs installed on the day of now become category 4; then every
// antivirus program becomes 5 when there are two or more of them, else 1.
void ApplyLocalCategories(const std::vector<SoftwareProductRecord*>& records, int64_t now);
void ApplyAntivirusCategories(const std::vector<SoftwareProductRecord*>& records);

// Positions of the records by category from high to low, then by display
// name without case: the records themselves never move.
[[nodiscard]] std::vector<size_t> UninstallOrder(const std::vector<std::unique_ptr<SoftwareProductRecord>>& records);

// The entry of a record as it stands (IsNew from UnInNew).
[[nodiscard]] UninstallEntry MakeUninstallEntry(const SoftwareProductRecord& record);
} // namespace software
