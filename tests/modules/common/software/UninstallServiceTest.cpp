// The categories an uninstall information answer and local facts give, and
// the uninstall list's order and entries.
#include "modules/common/software/SoftwareService.h"
#include "modules/common/software/UninstallRules.h"

#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace software;

namespace
{
// Counted in seconds, the unit _time64 returns, so it can be added to or taken from a time
// directly.
constexpr int64_t kDay = 24 * 60 * 60;

// Wraps ready-made Software elements in the envelope the parser expects. The text goes in
// unescaped, so a caller must pass well-formed XML; an empty string still leaves a Softwares
// element, which differs from an answer that has none.
SimpleXMLElement Answer(const std::wstring& softwares)
{
    return SimpleXMLElement(SimpleXMLElement::kFromText,
                            CString((L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Global>\n<Softwares>\n" +
                                     softwares + L"</Softwares>\n</Global>\n")
                                        .c_str()));
}

// Builds one answered program. ListId is the program's position in the list that was asked about,
// and Id is kept 100 higher, so a test that reads the wrong one of the two sees a wrong number.
std::wstring Software(int listId, const std::wstring& ratio, std::initializer_list<const wchar_t*> types)
{
    std::wstring text =
        L"<Software><ListId>" + std::to_wstring(listId) + L"</ListId><Id>" + std::to_wstring(100 + listId) + L"</Id>";
    // An empty ratio leaves the element out altogether, which is not the same as a ratio of 0: the
    // table below expects -1 for the missing element.
    if (!ratio.empty())
        text += L"<Ratio>" + ratio + L"</Ratio>";
    text += L"<SoftwareTypes>";
    for (const wchar_t* type : types)
        text += L"<SoftwareType><Name>" + std::wstring(type) + L"</Name></SoftwareType>";
    return text + L"</SoftwareTypes></Software>\n";
}
} // namespace

TEST(UninstallServiceTest, RatioIsRoundedUpThenDownToTens)
{
    // 0.237 is 23.7 percent, rounded up to 24 and then down to 20, while 0.291 is 29.1, which
    // becomes 30 and stays there. Results are held within 0 to 100, and text that is no number
    // counts as 0.
    const std::wstring ratios[] = {L"0.237", L"0.291", L"1.5", L"0", L"1", L"-0.4", L"nonsense"};
    const double expected[] = {20, 30, 100, 0, 100, 0, 0};
    for (size_t i = 0; i < std::size(ratios); ++i)
        EXPECT_EQ(UninstallRatioFromService(&ratios[i]), expected[i]) << Utf8(ratios[i]);
    // Null stands for a ratio that was not given, and -1 keeps it apart from a real 0.
    EXPECT_EQ(UninstallRatioFromService(nullptr), -1);
}

// One answer for the whole table; the antivirus count and the day come after it.
TEST(UninstallServiceTest, CategoriesFromTheAnswerAndFromLocalFacts)
{
    // Read once and used for both the install dates and the evaluation, so a midnight passing
    // during the test cannot separate them.
    const int64_t now = _time64(nullptr);
    struct Case
    {
        const wchar_t* name;
        int before;
        int64_t installDate;
        bool kept;
        // When filled, its ListId must equal the row's index, because the ID check below expects
        // 100 plus that index.
        std::wstring answer; // empty: not answered
        int category;
        double ratio;
    };
    // Type names match in any letter case. Category 0 withstands "important" but gives way to an
    // install today or to several antivirus programs; an install today also outranks "bad", giving
    // 4 instead of 3. Rows without an answer keep the ratio 0 and ID -1 of a new record.
    const Case cases[] = {
        {L"plain", 2, 0, false, Software(0, L"0.237", {}), 2, 20},
        {L"important", 2, 0, false, Software(1, L"0.291", {L"Important"}), 1, 30},
        {L"system stays system", 0, 0, false, Software(2, L"1.5", {L"IMPORTANT"}), 0, 100},
        {L"bad", 2, 0, false, Software(3, L"", {L"Bad"}), 3, -1},
        {L"bad but kept", 2, 0, true, Software(4, L"", {L"bad"}), 2, -1},
        {L"bad, installed today", 2, now, false, Software(5, L"", {L"BAD"}), 4, -1},
        {L"system antivirus", 0, 0, false, Software(6, L"", {L"Antivirus", L"Important"}), 5, -1},
        {L"antivirus", 2, 0, false, Software(7, L"", {L"ANTIVIRUS"}), 5, -1},
        {L"unanswered bad stays", 3, 0, false, L"", 3, 0},
        {L"unanswered, installed today", 0, now, false, L"", 4, 0},
        {L"installed yesterday", 2, now - 2 * kDay, false, L"", 2, 0},
    };
    // Sized in full before any address is taken: growing the vector later would leave the
    // collected pointers dangling.
    std::vector<SoftwareProductRecord> records(std::size(cases));
    std::vector<SoftwareProductRecord*> pointers;
    std::wstring softwares;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        records[i].DisplayName = cases[i].name;
        // The callback passed to ApplyUninstallAnswer recognises this one key, which is how a
        // "bad" answer leaves the kept row at 2.
        records[i].ProductKey = cases[i].kept ? L"kept" : L"key" + std::to_wstring(i);
        records[i].UninstInfo = cases[i].before;
        records[i].InstallDate = cases[i].installDate;
        pointers.push_back(&records[i]);
        softwares += cases[i].answer;
    }
    SimpleXMLElement answer = Answer(softwares);
    ASSERT_TRUE(ApplyUninstallAnswer(answer, pointers,
                                     [](const SoftwareProductRecord& record) { return record.ProductKey == L"kept"; }));
    ApplyLocalCategories(pointers, now);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(records[i].UninstInfo, cases[i].category) << Utf8(cases[i].name);
        EXPECT_EQ(records[i].UninstRatio, cases[i].ratio) << Utf8(cases[i].name);
        EXPECT_EQ(records[i].ID, cases[i].answer.empty() ? -1 : 100 + static_cast<int>(i)) << Utf8(cases[i].name);
    }

    // With one antivirus program left it is important, not one of several.
    records[7].AntiVir = false;
    // Run again on the same records, so record 6 must drop from 5 to 1: the count is taken afresh
    // from the AntiVir flags and an earlier 5 does not stick.
    ApplyLocalCategories(pointers, now);
    EXPECT_EQ(records[6].UninstInfo, 1);
}

TEST(UninstallServiceTest, AGameTypeMarksTheProgramAndAnAnswerWithoutSoftwaresChangesNothing)
{
    SoftwareProductRecord record;
    SimpleXMLElement answer = Answer(Software(0, L"", {L"Strategy game"}));
    ASSERT_TRUE(ApplyUninstallAnswer(answer, {&record}, [](const SoftwareProductRecord&) { return false; }));
    EXPECT_TRUE(record.Game);
    EXPECT_EQ(record.UninstInfo, 2);

    SoftwareProductRecord untouched;
    // Well-formed XML with no Softwares element: the call must report false and leave the record
    // unmarked, so that such a reply is not taken for an answer about no programs.
    SimpleXMLElement empty(SimpleXMLElement::kFromText, CString(L"<Global><Server/></Global>"));
    EXPECT_FALSE(ApplyUninstallAnswer(empty, {&untouched}, [](const SoftwareProductRecord&) { return false; }));
    EXPECT_FALSE(untouched.Changed);
}

TEST(UninstallServiceTest, OnlyAKnownInstallTimeOnTheSameLocalDayIsToday)
{
    const int64_t now = _time64(nullptr);
    EXPECT_TRUE(IsInstalledOnDayOf(now, now));
    // Zero and negative times mean the install time is not known, so they never count as today.
    EXPECT_FALSE(IsInstalledOnDayOf(0, now)) << "an unknown install time";
    EXPECT_FALSE(IsInstalledOnDayOf(-5, now));
    EXPECT_FALSE(IsInstalledOnDayOf(now - kDay - 1, now));
    // The day itself is compared, not just "no older than a day": a time on a later day is refused
    // too.
    EXPECT_FALSE(IsInstalledOnDayOf(now + kDay + 1, now));
}

TEST(UninstallServiceTest, ListIsOrderedByCategoryThenNameAndEntriesCopyTheRecord)
{
    // Higher categories come first here (5, 3, 2, 0), so "adware" in 3 precedes "Alpha" in 2, and
    // names decide only within a category.
    const std::pair<int, const wchar_t*> programs[] = {{2, L"beta"},   {5, L"Zulu AV"}, {2, L"Alpha"},
                                                       {0, L"System"}, {3, L"adware"},  {5, L"Able AV"}};
    std::vector<std::unique_ptr<SoftwareProductRecord>> records;
    for (const auto& [category, name] : programs)
    {
        records.push_back(std::make_unique<SoftwareProductRecord>());
        records.back()->UninstInfo = category;
        records.back()->DisplayName = name;
    }
    std::vector<std::wstring> names;
    // The order comes back as indices into records, which stay where they are.
    for (const size_t index : UninstallOrder(records))
        names.push_back(records[index]->DisplayName);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Able AV", L"Zulu AV", L"adware", L"Alpha", L"beta", L"System"}));
    EXPECT_TRUE(UninstallOrder({}).empty());

    SoftwareProductRecord record;
    record.ProductKey = L"0123";
    record.DisplayName = L"Suite";
    record.QUninst = L"\"C:\\Suite\\uninst.exe\" /S";
    record.UninstCmd = L"\"C:\\Suite\\uninst.exe\"";
    // This text is expected to come out as an empty icon path in the entry, not as a file name.
    record.IconPath = L"NON";
    record.Path = L"C:\\Suite";
    record.UnInNew = true;
    struct Case
    {
        const wchar_t* manufacturer;
        // Copied from the record when the table is built, so QUninst has to be set before this
        // point.
        std::wstring quiet;
        bool canQuiet;
    } cases[] = {
        {L"Suite Makers", record.QUninst, true},
        {L"Kaspersky Lab", L"", false},
        {L"AO kaspersky", L"", false},
    };
    // The record keeps its quiet command through all rows and only the manufacturer changes. The
    // last two rows therefore show that the maker's name, in either letter case and anywhere in
    // the text, is enough to withhold the quiet command, while the normal one stays.
    for (const Case& c : cases)
    {
        record.Manufacturer = c.manufacturer;
        const UninstallEntry entry = MakeUninstallEntry(record);
        EXPECT_EQ(entry.QuietUninstallCommand, c.quiet) << Utf8(c.manufacturer);
        EXPECT_EQ(entry.CanUninstallQuietly, c.canQuiet) << Utf8(c.manufacturer);
        EXPECT_EQ(entry.UninstallCommand, record.UninstCmd);
        EXPECT_EQ(entry.IconPath, L"");
        EXPECT_EQ(entry.InstallFolder, L"C:\\Suite");
        EXPECT_TRUE(entry.IsNew);
    }
    // The reverse case: a manufacturer that passed above, but no quiet command to run.
    record.QUninst.clear();
    record.Manufacturer = L"Suite Makers";
    EXPECT_FALSE(MakeUninstallEntry(record).CanUninstallQuietly) << "no quiet command";
}
