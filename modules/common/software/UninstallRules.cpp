/*
 * Gives software records their uninstall categories, works out the order of the list and copies
 * each record into an entry for display. UninstInfo carries the result from step to step: the
 * category functions write it into the records, UninstallOrder sorts by it and MakeUninstallEntry
 * copies it out. The categories therefore have to be applied before the order is taken.
 */
#include "modules/common/software/UninstallRules.h"

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <numeric>

namespace software
{
namespace
{
constexpr wchar_t kNoIcon[] = L"NON";
// This maker's uninstaller must not be run quietly.
constexpr wchar_t kNoQuietMaker[] = L"KASPERSKY";

// False when the runtime cannot convert the time, so a caller does not compare a day that was not
// filled in.
bool LocalDay(int64_t seconds, std::tm& day)
{
    const __time64_t time = seconds;
    return _localtime64_s(&day, &time) == 0;
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}
} // namespace

bool IsInstalledOnDayOf(int64_t installDate, int64_t now)
{
    std::tm installed = {};
    std::tm today = {};
    if (installDate <= 0 || !LocalDay(installDate, installed) || !LocalDay(now, today))
        return false;
    // Calendar fields are compared, not elapsed seconds: 23:59 yesterday and 00:01 today are two
    // minutes apart and differ, while 00:01 and 23:59 of one day match.
    return installed.tm_year == today.tm_year && installed.tm_mon == today.tm_mon && installed.tm_mday == today.tm_mday;
}

void ApplyAntivirusCategories(const std::vector<SoftwareProductRecord*>& records)
{
    // Counted before any mark is written, because the category of each antivirus record depends on
    // the total.
    const auto count =
        std::count_if(records.begin(), records.end(), [](const SoftwareProductRecord* r) { return r->AntiVir; });
    for (SoftwareProductRecord* record : records)
        if (record->AntiVir)
            record->UninstInfo = count >= 2 ? kUninstallCategorySeveralAntivirus : kUninstallCategoryImportant;
}

void ApplyLocalCategories(const std::vector<SoftwareProductRecord*>& records, int64_t now)
{
    for (SoftwareProductRecord* record : records)
        if (IsInstalledOnDayOf(record->InstallDate, now))
            record->UninstInfo = kUninstallCategoryToday;
    // Runs last, so an antivirus program installed today ends up with its antivirus category
    // instead of today's.
    ApplyAntivirusCategories(records);
}

std::vector<size_t> UninstallOrder(const std::vector<std::unique_ptr<SoftwareProductRecord>>& records)
{
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so records of one category whose names differ only in case keep the order they came
    // in.
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
        const SoftwareProductRecord& a = *records[left];
        const SoftwareProductRecord& b = *records[right];
        if (a.UninstInfo != b.UninstInfo)
            return a.UninstInfo > b.UninstInfo;
        return _wcsicmp(a.DisplayName.c_str(), b.DisplayName.c_str()) < 0;
    });
    return order;
}

UninstallEntry MakeUninstallEntry(const SoftwareProductRecord& record)
{
    // Upper-cased so that the maker is found in any case and anywhere in the name. A match both
    // blanks the quiet command and clears CanUninstallQuietly, so the two fields agree.
    const bool quietAllowed = Upper(record.Manufacturer).find(kNoQuietMaker) == std::wstring::npos;
    UninstallEntry entry;
    entry.ProductKey = record.ProductKey;
    entry.Id = record.ID;
    entry.DisplayName = record.DisplayName;
    entry.UninstallerPath = record.UninstallerPath;
    entry.UninstallCommand = record.UninstCmd;
    entry.QuietUninstallCommand = quietAllowed ? record.QUninst : std::wstring();
    entry.Size = record.Size;
    entry.Manufacturer = record.Manufacturer;
    entry.IconPath = record.IconPath == kNoIcon ? std::wstring() : record.IconPath;
    entry.InstallDate = record.InstallDate;
    entry.InstallFolder = record.Path;
    entry.CommonDataFolder = record.CContent;
    entry.UserDataFolder = record.UContent;
    entry.CanUninstallQuietly = quietAllowed && !record.QUninst.empty();
    entry.Category = record.UninstInfo;
    entry.AntiVirus = record.AntiVir;
    entry.UninstallRatio = record.UninstRatio;
    entry.IsNew = record.UnInNew;
    return entry;
}
} // namespace software
