#pragma once
#include <string>
#include <vector>

// One detailed finding of a check, in finding order.
struct SubResult
{
    int type = 0;
    double level = 0.0;
    std::wstring text;
};

// The sub-results as the JSON array hosts read through GetSubResultsAsJSON:
// one object per finding with "SRLevel", "SRText" and "SRType".
std::wstring SubResultsToJSON(const std::vector<SubResult>& subResults);

// The findings of such an array, as a tray answer carries them; elements that
// are not objects are skipped, text that is not an array gives none.
std::vector<SubResult> ReadSubResults(const std::wstring& json);
// The same, telling a list that could not be read (false, with a trace line)
// from one that holds no findings (true, empty).
[[nodiscard]] bool ReadSubResults(const std::wstring& json, std::vector<SubResult>& subResults);
