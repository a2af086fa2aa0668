/*
 * Stateless helpers turn package records, a Windows version or an install status into the level,
 * texts and text keys of a result.
 */
#include "modules/drivefresh/module/DrivefreshRules.h"

#include "framework/vidararid/EntryText.h"

#include <algorithm>

namespace drivefresh
{
DriverResultRule RuleForPackages(const std::vector<DriverPackageRecord>& packages,
                                 const std::function<bool(int)>& isIgnored, bool checked)
{
    DriverResultRule rule;
    int ignored = 0;
    for (const DriverPackageRecord& package : packages)
    {
        // Done is tested first, so a package both done and ignored counts once, as solved, and is
        // not subtracted twice below.
        if (package.Done)
            ++rule.solved;
        else if (isIgnored(package.Id))
            ++ignored;
    }
    const int open = static_cast<int>(packages.size()) - rule.solved - ignored;
    // Three open packages give min(100, 150) = 100, while the text still says 3.
    rule.level = std::min(kHighestLevel, kLevelPerPackage * open);
    rule.text = std::to_wstring(open);
    // The level decides before checked does: open packages give the BAD text even when checked is
    // false.
    rule.descriptionId = rule.level > 0 ? L"IDS_RESULT_DESCRIPTION_BAD"
                         : checked      ? L"IDS_RESULT_DESCRIPTION_OK"
                                        : L"IDS_RESULT_DESCRIPTION_NOTCHECKED";
    return rule;
}

std::wstring FirstDisplayOrMediaText(const std::vector<DriverPackageRecord>& packages)
{
    for (const DriverPackageRecord& package : packages)
    {
        if (_wcsicmp(package.Class.c_str(), L"DISPLAY") != 0 && _wcsicmp(package.Class.c_str(), L"MEDIA") != 0)
            continue;
        return package.Name + L"###" + package.DownloadUrl + L"###" + std::to_wstring(package.Id) + L"###" +
               std::to_wstring(package.Date);
    }
    return {};
}

unsigned int ExpectedCheckMs(const std::wstring& windowsVersion)
{
    // Only the first three characters count: "5.1.2600" gives 90000, "5.2" or an empty string
    // 30000.
    return windowsVersion.compare(0, 3, L"5.1") == 0 ? kExpectedOnXpMs : kExpectedMs;
}

const wchar_t* CompletionTextId(PendingInstallStatus status)
{
    switch (status)
    {
    case PendingInstallStatus::Installed:
        return L"IDS_CHECK_INSTALL_SUCCESS";
    case PendingInstallStatus::Failed:
        return L"IDS_CHECK_INSTALL_ERROR";
    case PendingInstallStatus::RestartNeeded:
        return L"IDS_CHECK_INSTALL_STARTAGAIN";
    // Any other status yields null, so test the result before using it as a key.
    default:
        return nullptr;
    }
}

std::wstring Formatted(const std::wstring& text, const std::wstring& value)
{
    return FillEntryText(text, value);
}
} // namespace drivefresh
