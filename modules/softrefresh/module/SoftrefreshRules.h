#pragma once
// The software update module's result from what the update check found.
#include <string>

namespace softrefresh
{
constexpr wchar_t kIdentifier[] = L"Softrefresh";
constexpr unsigned int kExpectedWithStoreMs = 10000;
constexpr unsigned int kExpectedWithoutStoreMs = 60000;
constexpr double kLevelPerUpdate = 20.0;
constexpr double kHighestLevel = 100.0;

struct UpdateResultRule
{
    double level;
    std::wstring text;            // the count, "0" when the service was not reached
    const wchar_t* descriptionId; // a Texts.ini key of the module's section
};

// 20 per program with a newer version, at most 100. A check that could not
// reach the service found nothing, but must not tell the user all is current.
UpdateResultRule RuleForUpdates(int updateCount, int webState);
} // namespace softrefresh
