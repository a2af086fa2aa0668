#pragma once
// The driver update module's rules: its result from the packages, the
// flags-3 answer naming a display or media driver, the expected duration of
// a check and the text of a judged installation.
#include "modules/drivefresh/engine/DriverRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace drivefresh
{
constexpr wchar_t kIdentifier[] = L"Drivefresh";
constexpr int kCompletionCheckFlags = 2;
constexpr int kFirstDriverFlags = 3;
constexpr unsigned int kExpectedOnXpMs = 90000;
constexpr unsigned int kExpectedMs = 30000;
constexpr double kLevelPerPackage = 50.0;
constexpr double kHighestLevel = 100.0;

struct DriverResultRule
{
    double level = 0.0;
    std::wstring text;            // the open packages, "%d"
    const wchar_t* descriptionId; // a Texts.ini key of the module's section
    int solved = 0;               // the packages confirmed done
};

// 50 per open package (neither done nor ignored), at most 100. Without an
// answer of the service, or without a device to ask about, nothing was
// checked: that is not the all-clear.
DriverResultRule RuleForPackages(const std::vector<DriverPackageRecord>& packages,
                                 const std::function<bool(int)>& isIgnored, bool checked);

// "%s###%s###%d###%I64d" of the first package of class DISPLAY or MEDIA (any
// case): name, download URL, id and date; empty when there is none.
std::wstring FirstDisplayOrMediaText(const std::vector<DriverPackageRecord>& packages);

unsigned int ExpectedCheckMs(const std::wstring& windowsVersion);

// The text key of a judged installation; null for an undecided one.
const wchar_t* CompletionTextId(PendingInstallStatus status);

// The text with its first "%s" (or "%d") replaced by the value.
std::wstring Formatted(const std::wstring& text, const std::wstring& value);
} // namespace drivefresh
