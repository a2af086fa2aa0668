/*
 * Window-free helpers for the tab control that keep no state: each slide function computes one
 * pass, and the caller feeds the offset back in until done is set.
 */
#include "main/controls/tabs/TabRules.h"

#include <algorithm>
#include <string>

namespace TabRules
{
namespace
{
constexpr int kSlideEndMargin = 10;
constexpr int kMinimumOutStep = 5;

CString TrimPercent(const CString& text)
{
    std::wstring value = text.GetString();
    const size_t first = value.find_first_not_of(L'%');
    if (first == std::wstring::npos)
        return CString();
    const size_t last = value.find_last_not_of(L'%');
    return CString(value.substr(first, last - first + 1).c_str());
}
} // namespace

SlideStep SlideInStep(int offset)
{
    // From 25 the first pass gives 13; the next would give 7 and so ends at 0.
    const int half = offset / 2 + offset % 2;
    if (half > kSlideEndMargin)
        return SlideStep{half, false};
    return SlideStep{0, true};
}

SlideStep SlideOutStep(int offset, int width)
{
    const int next = offset + std::max((width - offset) / 2, kMinimumOutStep);
    if (next < width - kSlideEndMargin)
        return SlideStep{next, false};
    // The end reports offset 0, not the width, so test done before using the offset.
    return SlideStep{0, true};
}

std::vector<int> TabRows(const std::vector<bool>& ownPage)
{
    std::vector<int> rows{0};
    int next = 1;
    // Flags {false, true, false} give rows {0, 1, -1, 2}.
    for (const bool own : ownPage)
        rows.push_back(own ? kNoRow : next++);
    return rows;
}

CString TabTitle(const CString& title, const ConfigLookup& lookup, const Expander& expand)
{
    const CString key = TrimPercent(title);
    CString text = lookup ? lookup(key, title) : title;
    if (expand)
        expand(text);
    return TrimPercent(text);
}
} // namespace TabRules
