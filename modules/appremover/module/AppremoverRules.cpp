/*
 * Judges the uninstall list without touching the database or the page: the request's state comes
 * first, then an empty list, then the categories. Those early returns matter, as either case would
 * otherwise fall through to the all-clear description.
 */
#include "modules/appremover/module/AppremoverRules.h"

#include "modules/common/software/SoftwareProductRecord.h"
#include "modules/common/software/SoftwareProducts.h"

#include <algorithm>

namespace appremover
{
UninstallResultRule RuleForUninstallList(const std::vector<int>& categories, int flags, int infoState)
{
    UninstallResultRule rule;
    // A list this database built without asking (no request made yet) is judged as it stands.
    if (infoState != software::WebState::kNotAsked && !software::WebState::IsAnswered(infoState))
    {
        rule.descriptionId = software::WebState::kNotCheckedDescriptionId;
        return rule;
    }
    if (categories.empty())
    {
        rule.keepStored = true;
        return rule;
    }
    bool severalAntivirus = false;
    for (const int category : categories)
    {
        if (category == software::kUninstallCategorySeveralAntivirus)
            severalAntivirus = true;
        // A several-antivirus program raises the count as well, so the number shown covers both
        // kinds.
        if (category == software::kUninstallCategoryBad || category == software::kUninstallCategorySeveralAntivirus)
            ++rule.count;
    }
    if (severalAntivirus)
    {
        rule.level = kHighestLevel;
        rule.text = flags == kWarningTextFlags ? ResultText::Warning : ResultText::Count;
        rule.descriptionId = L"IDS_RESULT_DESCRIPTION_AV";
    }
    else if (rule.count > 0)
    {
        // Three bad programs give 75; five would give 125 and are held at 100.
        rule.level = std::min(kLevelPerBadProgram * rule.count, kHighestLevel);
        rule.text = ResultText::Count;
        rule.descriptionId = L"IDS_RESULT_DESCRIPTION_BAD";
    }
    else
    {
        rule.descriptionId = L"IDS_RESULT_DESCRIPTION_OK";
    }
    return rule;
}
} // namespace appremover
