/*
 * Maps the update count and the web state to the level, text and description the module reports.
 */
#include "modules/softrefresh/module/SoftrefreshRules.h"

#include "modules/common/software/SoftwareProducts.h"

#include <algorithm>
#include <cwchar>

namespace softrefresh
{
UpdateResultRule RuleForUpdates(int updateCount, int webState)
{
    if (!software::WebState::IsAnswered(webState))
        return {0.0, L"0", software::WebState::kNotCheckedDescriptionId};
    // A negative count becomes 0. 3 updates give level 60, 5 give 100, and 7 stay at 100.
    const int count = std::max(updateCount, 0);
    const double level = std::min(count * kLevelPerUpdate, kHighestLevel);
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"%d", count);
    return {level, text, level > 0 ? L"IDS_RESULT_DESCRIPTION_BAD" : L"IDS_RESULT_DESCRIPTION_OK"};
}
} // namespace softrefresh
