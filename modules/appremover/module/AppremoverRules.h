#pragma once
// The uninstall manager's result from the categories of its list.
#include <string>
#include <vector>

namespace appremover
{
constexpr wchar_t kIdentifier[] = L"Appremover";
constexpr unsigned int kExpectedCheckMs = 10000;
constexpr double kLevelPerBadProgram = 25.0;
constexpr double kHighestLevel = 100.0;
// The check's flags that ask for the warning's words in place of the count.
constexpr int kWarningTextFlags = 2;

enum class ResultText
{
    Empty,
    Count,   // the number of programs that should go
    Warning, // IDS_ANTIVIRUS_WARN
};

struct UninstallResultRule
{
    bool keepStored = false; // an empty list changes nothing
    double level = 0.0;
    ResultText text = ResultText::Empty;
    int count = 0;
    const wchar_t* descriptionId = nullptr; // a Texts.ini key of the module's section
};

// Several antivirus programs at once: 100. Else 25 per program the service
// calls bad, at most 100. Bad and several-antivirus programs are counted
// together. infoState is the database's WebState of its last uninstall
// information request: a request that was not answered judged nothing, which
// is level 0 with the "could not check" description, never the all-clear. With
// no request made yet the list is judged as it stands.
[[nodiscard]] UninstallResultRule RuleForUninstallList(const std::vector<int>& categories, int flags, int infoState);
} // namespace appremover
