#pragma once
// One queued hit: what an ITracker call leaves for the worker. The meaning of
// the texts depends on the kind (a custom variable keeps its slot in category,
// its name in label and its scope in action).
#include <string>

namespace tracker
{
enum class HitType : int
{
    None = 0, // what an empty queue yields
    Start = 1,
    Event = 2,
    Page = 3,
    Transaction = 4,
    Item = 5,
    Variable = 6,
};

struct TrackerHit
{
    HitType type = HitType::None;
    std::wstring value;
    std::wstring category;
    std::wstring label;
    std::wstring action;
    std::wstring page;
    bool once = false;
};
} // namespace tracker
