// The tab control's and the product page's rules without windows: the details
// slide, tab and badge ids, the tab and page names, the page header after a
// run, the page height, the one-argument headline text, and which icon
// rectangle of a bundle belongs to which loaded sub-module.
#include "main/controls/page/ProductPageRules.h"
#include "main/controls/tabs/TabRules.h"
#include "main/hosting/ModuleIconPairing.h"

#include "framework/include/ModuleTypes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// Feeds each offset back into SlideInStep, starting a full width away. The offset is stored before
// done is looked at, so the closing 0 is part of the list.
std::vector<int> SlideIn(int width)
{
    std::vector<int> offsets;
    // The limit of 50 passes turns a step rule that never reports done into a failed comparison
    // instead of a hanging test.
    for (int offset = width, pass = 0; pass < 50; ++pass)
    {
        const TabRules::SlideStep step = TabRules::SlideInStep(offset);
        offsets.push_back(step.offset);
        offset = step.offset;
        if (step.done)
            break;
    }
    return offsets;
}

// The offsets drawn while sliding out; the last step ends the slide and draws nothing.
std::vector<int> SlideOut(int width)
{
    std::vector<int> offsets;
    for (int offset = 0, pass = 0; pass < 50; ++pass)
    {
        const TabRules::SlideStep step = TabRules::SlideOutStep(offset, width);
        if (step.done)
            break;
        offsets.push_back(step.offset);
        offset = step.offset;
    }
    return offsets;
}

TEST(TabRules, TheDetailsPageSlidesInHalvingAndOutHalvingWhatIsLeft)
{
    // Each step takes off half the offset, rounded down: 125 - 62 = 63, then 63 - 31 = 32. From 16
    // the page goes straight to 0.
    EXPECT_EQ(SlideIn(1000), (std::vector<int>{500, 250, 125, 63, 32, 16, 0}));
    // Each step adds half of what is left, rounded down: at 875 there are 125 left, so the next
    // offset is 875 + 62 = 937. At 984, with 16 left, the slide ends.
    EXPECT_EQ(SlideOut(1000), (std::vector<int>{500, 750, 875, 937, 968, 984}));
    // Narrow controls: a width of 20 ends at once; the out step is at least 5 pixels.
    EXPECT_EQ(SlideIn(20), (std::vector<int>{0}));
    EXPECT_EQ(SlideOut(30), (std::vector<int>{15}));
    // Without a width there is nothing to cover, so the very first step is already done.
    EXPECT_EQ(SlideOut(0), (std::vector<int>{}));
    // Sliding out from the middle of a slide in starts where the page stands.
    EXPECT_EQ(TabRules::SlideOutStep(250, 1000).offset, 625);
}

TEST(TabRules, TabCommandsAndBadgeWindowsOfTwoProducts)
{
    EXPECT_EQ(TabRules::TabCommand(0), 1125);
    EXPECT_EQ(TabRules::TabCommand(1), 1126);
    EXPECT_EQ(TabRules::TabCommand(2), 1127);
    // Tab ids go up by one, badge ids by two. The first badge follows directly on 1127, the last
    // of the three tabs.
    EXPECT_EQ(TabRules::BadgeId(1), 1128);
    EXPECT_EQ(TabRules::BadgeId(2), 1130);
}

TEST(TabRules, AProductWithItsOwnPageHasNoRowAndTheLaterTabsMoveUpARow)
{
    const struct
    {
        // One flag per product, in tab order; the dashboard has no flag.
        std::vector<bool> ownPage;
        // One entry per tab, so one more than the flags: the dashboard leads with row 0, and -1
        // marks a tab without a row. For {false, true, false} the third product gets row 2, not 3,
        // because the second one takes none.
        std::vector<int> rows;
    } cases[] = {
        {{}, {0}},
        {{false, false}, {0, 1, 2}},
        {{false, true, false}, {0, 1, -1, 2}},
        {{true, false}, {0, -1, 1}},
        {{false, false, true}, {0, 1, 2, -1}},
        {{true, true, false}, {0, -1, -1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TabRules::TabRows(c.ownPage), c.rows) << ::testing::PrintToString(c.ownPage);
}

// Cuts each wide character down to one char, which keeps the text only as long as it is plain
// ASCII. Use it for such test texts alone.
std::string Narrow(const CString& text)
{
    std::string out;
    for (const wchar_t* c = text.GetString(); *c; ++c)
        out += static_cast<char>(*c);
    return out;
}

TEST(TabRules, AProductTabIsNamedByTheDashboardEntryElseByItsExpandedTitle)
{
    // The keys stand without percent signs because the title is trimmed before the lookup:
    // "%pro3%" asks for "pro3".
    const std::map<std::wstring, std::wstring> dashboard{{L"pro3", L"Clean %company%"}, {L"Tidy", L"%Sweep%"}};
    std::vector<std::string> keys;
    // Records each key asked for. The fallback has to arrive with its percent signs still on, or
    // the expander could not find "%pro4%" in it and turn it into "Safe".
    const TabRules::ConfigLookup lookup = [&](const CString& key, const CString& fallback) {
        keys.push_back(Narrow(key));
        const auto found = dashboard.find(key.GetString());
        return found == dashboard.end() ? fallback : CString(found->second.c_str());
    };
    const TabRules::Expander expand = [](CString& text) {
        (void)text.Replace(L"%company%", L"Norvi");
        (void)text.Replace(L"%pro4%", L"Safe");
    };
    const struct
    {
        const wchar_t* title;
        const char* key;
        const char* text;
    } cases[] = {
        {L"%pro3%", "pro3", "Clean Norvi"}, // renamed, then expanded
        {L"%pro4%", "pro4", "Safe"},        // no entry: the title expanded
        {L"Tidy", "Tidy", "Sweep"},         // "%" trimmed from both ends of the entry
        {L"%%pro9%%", "pro9", "pro9"},      // unknown placeholder: trimmed only
        {L"", "", ""},
    };
    for (const auto& c : cases)
    {
        // The lookup appends to the one shared list, so it is emptied for each title.
        keys.clear();
        EXPECT_EQ(Narrow(TabRules::TabTitle(c.title, lookup, expand)), c.text) << c.key;
        // One lookup per title, the empty title included. This has to stop the test on failure,
        // since keys[0] is read next.
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0], c.key);
    }
}

TEST(ProductPageRules, ThePageNameRemovesEveryPercentAndIsUpperCasedWithoutAStyle)
{
    const ProductPage::ConfigLookup lookup = [](const CString& key, const CString& fallback) {
        return CString(key == CString(L"pro3") ? L"My %company% 100%" : fallback.GetString());
    };
    // Expanding must come before the percent signs are removed: "My %company% 100%" becomes "My
    // Norvi 100%" and then "My Norvi 100". The other way round the placeholder would no longer
    // match.
    const ProductPage::Expander expand = [](CString& text) { (void)text.Replace(L"%company%", L"Norvi"); };
    EXPECT_EQ(Narrow(ProductPage::PageName(L"%pro3%", lookup, expand, true)), "MY NORVI 100");
    EXPECT_EQ(Narrow(ProductPage::PageName(L"%pro3%", lookup, expand, false)), "My Norvi 100");
    // Inner percent signs go too, unlike in a tab title, where only the ends are trimmed.
    EXPECT_EQ(Narrow(ProductPage::PageName(L"Safe%pro4%", lookup, expand, false)), "Safepro4");
}

TEST(ProductPageRules, TheHeaderAfterARunOfTheWholeProduct)
{
    using ProductPage::Band;
    const struct
    {
        int state;
        double level;
        // When false, the band, frame and cancelText of the row are fillers that are not compared.
        bool changes;
        Band band;
        int frame;
        bool cancelText;
    } cases[] = {
        {ModuleState::kChecked, 12.0, true, Band::kRed, 0, false},
        {ModuleState::kChecked, 0.0, true, Band::kGreen, 1, false},
        {ModuleState::kResolved, 0.0, true, Band::kGreen, 1, false},
        {ModuleState::kCheckAborted, 0.0, true, Band::kYellow, 0, true},
        {ModuleState::kResolveAborted, 0.0, true, Band::kYellow, 0, true},
        // A cancelled check that still found something shows what it found.
        {ModuleState::kCheckAborted, 3.0, true, Band::kRed, 0, false},
        // No result yet counts as nothing found.
        {ModuleState::kChecked, -1.0, true, Band::kGreen, 1, false},
        // Idle or still working: the header stays.
        {ModuleState::kInitial, 5.0, false, Band::kYellow, 0, false},
        {ModuleState::kChecking, 5.0, false, Band::kYellow, 0, false},
        {ModuleState::kResolving, 0.0, false, Band::kYellow, 0, false},
    };
    for (const auto& c : cases)
    {
        const ProductPage::Header header = ProductPage::HeaderAfterRun(c.state, c.level);
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.level));
        EXPECT_EQ(header.changes, c.changes);
        if (!c.changes)
            continue;
        EXPECT_EQ(header.band, c.band);
        EXPECT_EQ(header.symbolFrame, c.frame);
        EXPECT_EQ(header.cancelText, c.cancelText);
    }
}

TEST(ProductPageRules, APageFillsATallStackAndKeepsItsMinimumInALowOne)
{
    EXPECT_EQ(ProductPage::PageHeight(true, 700), 700);
    EXPECT_EQ(ProductPage::PageHeight(true, 400), 512);
    EXPECT_EQ(ProductPage::PageHeight(true, 512), 512);
    // With false as the first argument the height stays at the minimum of 512, however tall the
    // stack is.
    EXPECT_EQ(ProductPage::PageHeight(false, 900), 512);
}

// A pattern may hold at most one %s, and %% for a percent sign. Anything else, such as a second %s
// with no text to fill it, comes back unchanged with ok set to false.
TEST(ProductPageRules, AHeadlineTextTakesOneTitleOrStaysPlain)
{
    const struct
    {
        const wchar_t* pattern;
        const char* text;
        bool ok;
    } cases[] = {
        {L"Checking %s ...", "Checking Regscrub ...", true},
        {L"100%% of %s", "100% of Regscrub", true},
        {L"No title", "No title", true},
        {L"%s and %s", "%s and %s", false},
        {L"%d items", "%d items", false},
        {L"%n%s", "%n%s", false},
        {L"ends with %", "ends with %", false},
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // ok unwritten.
        bool ok = !c.ok;
        EXPECT_EQ(Narrow(ProductPage::FormatWithOneText(c.pattern, L"Regscrub", &ok)), c.text);
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

std::vector<KvString> Names(std::initializer_list<const wchar_t*> names)
{
    std::vector<KvString> list;
    for (const wchar_t* name : names)
        list.emplace_back(name);
    return list;
}

// Names are matched without regard to case, and only if there are as many names as rectangles.
// Otherwise the position decides, provided that as many modules are loaded as there are
// rectangles.
TEST(ModuleIconPairing, IconsFollowTheNamesNotThePositions)
{
    const std::vector<KvString> listed =
        Names({L"Junksweep", L"PowerSaverModule", L"RecycleBinShredderModule", L"Regscrub", L"Hivetidy"});
    const struct
    {
        const char* what;
        std::vector<KvString> names;
        size_t rects;
        std::vector<KvString> loaded;
        // For each loaded module the index of its rectangle, or -1 for none. In the first case
        // REGSCRUB is loaded second but listed fourth, so it takes rectangle 3.
        std::vector<int> pick;
    } cases[] = {
        {"one listed module missing", listed, 5, Names({L"Junksweep", L"REGSCRUB", L"Hivetidy"}), {0, 3, 4}},
        {"a loaded module the bundle does not name", listed, 5, Names({L"Junksweep", L"Other"}), {0, -1}},
        {"without names, as many records as rects", {}, 3, Names({L"a", L"b", L"c"}), {0, 1, 2}},
        {"without names, one record short", {}, 5, Names({L"Junksweep", L"Regscrub"}), {-1, -1}},
        {"names not matching the rects count as none", Names({L"a"}), 2, Names({L"a", L"b"}), {0, 1}},
        {"an empty identifier pairs with nothing", Names({L"", L"b"}), 2, Names({L"", L"b"}), {-1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairModuleIcons(c.names, c.rects, c.loaded), c.pick) << c.what;
}
} // namespace
