// What one look at the uninstall list reports, and which keys it makes known.
#include "modules/appremover/vidararid/UninstallWatchRules.h"

#include <gtest/gtest.h>

using namespace appremover;
using software::UninstallEntry;

namespace
{
// Checks the rules that judge a freshly read uninstall list against the count and keys remembered
// from the look before. Program builds one list entry, by default an ordinary one whose maker
// matches no partner. The first test pins how a maker text is matched. The second runs a table of
// lists through JudgeUninstallList, which returns its findings and also extends the known keys it
// is given, then asks ShouldStoreKnownKeys about the same result.
UninstallEntry Program(const wchar_t* key, int category = software::kUninstallCategoryOrdinary,
                       const wchar_t* maker = L"Some Maker")
{
    UninstallEntry entry;
    entry.ProductKey = key;
    entry.DisplayName = std::wstring(L"Program ") + key;
    entry.Category = category;
    entry.Manufacturer = maker;
    return entry;
}
constexpr int kBad = software::kUninstallCategoryBad;
} // namespace

TEST(UninstallWatchRules, PartnersAreFoundInTheMakerWithoutCase)
{
    // A partner's name may stand anywhere in the maker text, but it must be whole: "Quendr" lacks
    // one letter and "Pal lor" is split by a blank, so neither matches.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"Quendra Software Ltd.", true},
        {L"PALLOR", true},
        {L"The dunmore group", true},
        {L"ToVrAnE", true},
        {L"Quendr", false},
        {L"", false},
        {L"Pal lor", false},
        {L"Contoso", false},
    };
    for (const auto& [maker, partner] : cases)
        EXPECT_EQ(IsPartnerMaker(maker), partner) << std::string(maker, maker + wcslen(maker));
}

TEST(UninstallWatchRules, ALookReportsGrowthAboveOneOrANewBadProgramUnlessAPartnerCame)
{
    struct Case
    {
        const char* name;
        std::vector<UninstallEntry> list;
        DWORD storedCount;
        std::vector<std::wstring> known;
        int newPrograms;
        const wchar_t* found; // the key offered, or null
        bool partner;
        bool report;
    };
    // Growth is the list's size minus storedCount, so it can be negative: 1 - 3 gives -2. It
    // ignores the known keys, which decide on their own whether a bad program or a partner counts
    // as new. Four entries against a stored 4 give growth 0, yet z is still offered.
    const Case cases[] = {
        {"one new ordinary program",
         {Program(L"a"), Program(L"b"), Program(L"c")},
         2,
         {L"a", L"b"},
         1,
         nullptr,
         false,
         false},
        {"two new ordinary programs",
         {Program(L"a"), Program(L"b"), Program(L"c")},
         1,
         {L"a"},
         2,
         nullptr,
         false,
         true},
        {"a new bad program", {Program(L"a"), Program(L"b", kBad)}, 1, {L"a"}, 1, L"b", false, true},
        {"a bad program already known",
         {Program(L"a"), Program(L"b", kBad)},
         2,
         {L"a", L"b"},
         0,
         nullptr,
         false,
         false},
        {"the last of several bad programs",
         {Program(L"x", kBad), Program(L"a"), Program(L"y", kBad), Program(L"z", kBad)},
         4,
         {L"a"},
         0,
         L"z",
         false,
         true},
        {"a partner's program silences growth and bad",
         {Program(L"a", kBad), Program(L"b"), Program(L"c", 2, L"Tovrane Inc.")},
         0,
         {},
         3,
         L"a",
         true,
         false},
        {"a partner's bad program counts as bad",
         {Program(L"a"), Program(L"b", kBad, L"Pallor")},
         1,
         {L"a"},
         1,
         L"b",
         false,
         true},
        {"a known partner program is no partner seen",
         {Program(L"a", 2, L"dunmore"), Program(L"b")},
         2,
         {L"a"},
         0,
         nullptr,
         false,
         false},
        {"no stored list: everything is new, growth 0",
         {Program(L"a"), Program(L"b", kBad)},
         2,
         {},
         0,
         L"b",
         false,
         true},
        {"programs removed", {Program(L"a")}, 3, {L"a"}, -2, nullptr, false, false},
        {"keys compare with case", {Program(L"A"), Program(L"b")}, 2, {L"a", L"b"}, 0, nullptr, false, false},
    };
    for (const Case& c : cases)
    {
        // A copy, because the call appends to the list it gets, while c.known is needed unchanged
        // below to build the expected result.
        std::vector<std::wstring> known = c.known;
        const UninstallLook look = JudgeUninstallList(c.list, c.storedCount, known);
        EXPECT_EQ(look.newPrograms, c.newPrograms) << c.name;
        EXPECT_EQ(look.partnerSeen, c.partner) << c.name;
        EXPECT_EQ(look.report, c.report) << c.name;
        // An assertion that ends the test, since the key is read through the optional next and an
        // empty one must not be dereferenced.
        ASSERT_EQ(look.found.has_value(), c.found != nullptr) << c.name;
        if (c.found != nullptr)
        {
            EXPECT_EQ(look.found->ProductKey, c.found) << c.name;
        }
        // A silenced look is stored too. With one new ordinary program neither flag is set, so the
        // keys grow in memory but are not to be stored.
        EXPECT_EQ(ShouldStoreKnownKeys(look), c.report || c.partner) << c.name;
        // Every key of the list is known afterwards, each once, the earlier ones first.
        std::vector<std::wstring> expected = c.known;
        // Keys that have left the list stay known: {a, b} with a list of A and b becomes {a, b,
        // A}.
        for (const UninstallEntry& entry : c.list)
            if (std::find(expected.begin(), expected.end(), entry.ProductKey) == expected.end())
                expected.push_back(entry.ProductKey);
        EXPECT_EQ(known, expected) << c.name;
    }
}
