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

// The sub-results as the JSON array hosts read through GetSubResultsAsJSON.
std::wstring SubResultsToJSON(const std::vector<SubResult>& subResults);
