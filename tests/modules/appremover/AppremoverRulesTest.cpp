// The uninstall manager's result from its list's categories.
#include "modules/appremover/module/AppremoverRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace appremover;
using namespace software::WebState;

TEST(AppremoverRules, ResultFollowsBadAndSeveralAntivirusProgramsOnceTheServiceAnswered)
{
    struct Case
    {
        const char* name;
        std::vector<int> categories;
        int flags;
        int infoState;
        double level;
        ResultText text;
        int count;
        std::wstring description;
    };
    // The expected levels fit 25 for each program of category 3, up to 100: two give 50, and five
    // give 100 rather than 125. Two programs of category 5 give 100 by themselves, and the count
    // then takes in both categories: 2 + 3 = 5. Flags 2 changes only the text, from Count to
    // Warning. A failed request gives level 0 whatever the categories are, while kNotAsked is
    // still judged by them.
    const Case cases[] = {
        {"nothing to remove", {0, 1, 2, 4}, 1, kSuccess, 0, ResultText::Empty, 0, L"IDS_RESULT_DESCRIPTION_OK"},
        {"two bad", {3, 2, 3}, 1, kSuccess, 50, ResultText::Count, 2, L"IDS_RESULT_DESCRIPTION_BAD"},
        {"five bad", {3, 3, 3, 3, 3, 2}, 1, kSuccess, 100, ResultText::Count, 5, L"IDS_RESULT_DESCRIPTION_BAD"},
        {"antivirus, flags 1", {5, 3, 5, 3, 3}, 1, kSuccess, 100, ResultText::Count, 5, L"IDS_RESULT_DESCRIPTION_AV"},
        {"antivirus, flags 2", {5, 3, 5, 3, 3}, 2, kSuccess, 100, ResultText::Warning, 5, L"IDS_RESULT_DESCRIPTION_AV"},
        {"antivirus, page", {5, 5}, -1, kSuccess, 100, ResultText::Count, 2, L"IDS_RESULT_DESCRIPTION_AV"},
        // The service judged nothing: the categories are an older answer's, and no news is not the all-clear.
        {"not reached", {0, 1, 2}, 1, kNoConnection, 0, ResultText::Empty, 0, L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {"failed, bad kept", {3, 5, 5}, 2, kRequestFailed, 0, ResultText::Empty, 0, L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {"answer without list", {2}, 1, kNoSoftwares, 0, ResultText::Empty, 0, L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {"not reached, empty list", {}, 1, kNoConnection, 0, ResultText::Empty, 0, L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {"not asked yet", {3, 2}, -1, kNotAsked, 25, ResultText::Count, 1, L"IDS_RESULT_DESCRIPTION_BAD"},
    };
    for (const Case& c : cases)
    {
        const UninstallResultRule rule = RuleForUninstallList(c.categories, c.flags, c.infoState);
        EXPECT_FALSE(rule.keepStored) << c.name;
        EXPECT_EQ(rule.level, c.level) << c.name;
        EXPECT_EQ(rule.text, c.text) << c.name;
        EXPECT_EQ(rule.count, c.count) << c.name;
        // An ASSERT, since the next line builds a string from the pointer and must not be given
        // null.
        ASSERT_NE(rule.descriptionId, nullptr) << c.name;
        EXPECT_EQ(std::wstring(rule.descriptionId), c.description) << c.name;
    }
    // This needs kSuccess as well: the row with an empty list and kNoConnection expects keepStored
    // to be false.
    EXPECT_TRUE(RuleForUninstallList({}, 2, kSuccess).keepStored) << "an empty list keeps what is stored";
}
