#pragma once
// The tab control's rules without a window: the slide of a module's details
// page, the tab ids and the name a product tab shows.
#include "platform/PlatformString.h"

#include <functional>
#include <vector>

namespace TabRules
{
constexpr int kFirstTabCommand = 1125;
constexpr int kMenuWidth = 210;

// One pass of the details slide: the offset to draw, or the end of the slide.
struct SlideStep
{
    int offset = 0;
    bool done = false;
};

// Sliding in halves the offset (rounded up) until it would be 10 or less, then ends at 0.
SlideStep SlideInStep(int offset);
// Sliding out moves half of what is left (at least 5) to the right until it is within 10 of the width.
SlideStep SlideOutStep(int offset, int width);

// Tab k has command id 1125 + k; its badge window 1126 + 2k (the dashboard's badge has none).
constexpr int TabCommand(int tab)
{
    return kFirstTabCommand + tab;
}
constexpr int BadgeId(int tab)
{
    return kFirstTabCommand + 1 + 2 * tab;
}

// The page-stack row each tab shows, given for each product tab (in tab
// order) whether the product brings a page of its own: the dashboard is row
// 0, such a product has no row (kNoRow) and every other product takes the
// next row, so after it tab k and row k no longer match.
constexpr int kNoRow = -1;
std::vector<int> TabRows(const std::vector<bool>& ownPage);

// A product's tab text: the product configuration's "dashboard" entry named
// after the title with "%" trimmed from both ends ("%pro3%" is key "pro3"),
// else the title itself; placeholders expanded, then "%" trimmed again.
using ConfigLookup = std::function<CString(const CString& key, const CString& fallback)>;
using Expander = std::function<void(CString& text)>;
CString TabTitle(const CString& title, const ConfigLookup& lookup, const Expander& expand);
} // namespace TabRules
