// The software update module's result from the update check.
#include "modules/softrefresh/module/SoftrefreshRules.h"
#include "modules/common/software/SoftwareProducts.h"

#include <gtest/gtest.h>

#include <string>

// Calls the rule directly, without the DLL, so it compares text ids where the DLL test compares
// the finished sentences.
TEST(SoftrefreshRulesTest, LevelTextAndDescriptionFromUpdatesAndServiceState)
{
    using namespace softrefresh;
    struct Case
    {
        int updates;
        int webState;
        double level;
        const wchar_t* text;
        std::wstring description;
    };
    // With a successful answer the level is 20 for an update and stops at 100: 4 give 80, 5 give
    // 100, 6 still 100. With the three other states tested the count is dropped, so 6 updates and
    // a failed request give level 0 and text 0. No updates with kNoSoftwares is reported as not
    // checked, not as up to date.
    const Case cases[] = {
        {0, software::WebState::kSuccess, 0, L"0", L"IDS_RESULT_DESCRIPTION_OK"},
        {1, software::WebState::kSuccess, 20, L"1", L"IDS_RESULT_DESCRIPTION_BAD"},
        {4, software::WebState::kSuccess, 80, L"4", L"IDS_RESULT_DESCRIPTION_BAD"},
        {5, software::WebState::kSuccess, 100, L"5", L"IDS_RESULT_DESCRIPTION_BAD"},
        {6, software::WebState::kSuccess, 100, L"6", L"IDS_RESULT_DESCRIPTION_BAD"},
        {6, software::WebState::kRequestFailed, 0, L"0", L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {3, software::WebState::kNoConnection, 0, L"0", L"IDS_RESULT_DESCRIPTION_NOCHECK"},
        {0, software::WebState::kNoSoftwares, 0, L"0", L"IDS_RESULT_DESCRIPTION_NOCHECK"},
    };
    for (const Case& c : cases)
    {
        const UpdateResultRule rule = RuleForUpdates(c.updates, c.webState);
        EXPECT_DOUBLE_EQ(rule.level, c.level) << c.updates << " updates, web state " << c.webState;
        EXPECT_EQ(rule.text, c.text) << c.updates << " updates, web state " << c.webState;
        EXPECT_EQ(rule.descriptionId, c.description) << c.updates << " updates, web state " << c.webState;
    }
}
