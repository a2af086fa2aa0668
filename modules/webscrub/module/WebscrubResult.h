#pragma once
// The browser cleaner's rules over its details, kept apart from the module so
// they can be tested as tables: which ticks a new check keeps from the saved
// one, the totals, the level and the description.
#include "modules/common/checkdetails/CheckDetails.h"

#include <cstdint>

namespace webscrub
{
struct ResultFigures
{
    uint32_t total = 0;  // ticked items of every browser
    double level = 0.0;  // their average per browser, at most 100; at least kIncompleteLevel when unread > 0
    uint32_t unread = 0; // categories that could not be read, ticked or not
};

// An incomplete check is never the all-clear: its level is at least this.
constexpr double kIncompleteLevel = 1.0;

// A sub-entry takes the saved tick of the sub-entry with the same title under
// the saved entry with the same browser name (both ignoring case); new
// browsers and categories keep their defaults. An entry with no ticked
// sub-entry ends unticked.
void TakeOverTicks(CCheckDetails& fresh, const CCheckDetails& saved);

// Sets every entry's additional text to the sum of its ticked sub-entries'
// counts and answers the totals; entries without sub-entries count in the
// average. A sub-entry whose text is not a count could not be read.
ResultFigures SumTickedItems(CCheckDetails& details);

// The Texts.ini key of the result description; an incomplete check says so
// whatever was found.
const wchar_t* DescriptionKey(double level, int runFlags, bool incomplete = false);

// A count text as the details hold it ("12"); 0 for anything else.
int ParseCount(const std::wstring& text);

// The text of a category that could not be read: the localised words and the
// reason ("could not be read: History: held open by another program (error 32)").
std::wstring NotReadText(const std::wstring& words, const std::wstring& reason);

// Whether the text is a count (digits only), as every category that was read shows.
bool IsCountText(const std::wstring& text);
} // namespace webscrub
