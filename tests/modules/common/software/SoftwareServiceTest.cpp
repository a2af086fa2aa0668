// The software database service's formats: the requests as the service gets
// them, and what an answer may and may not change in the records.
#include "modules/common/software/SoftwareService.h"

#include "tests/support/GoldenFile.h"
#include "tests/support/TextBytes.h"

#include <gtest/gtest.h>

using namespace software;

namespace
{
// The same 64 hex digits in both spellings: an answer with the upper case one must end in the
// record as the lower case one.
const std::wstring kHashUpper = L"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::wstring kHashLower = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The golden files are compared as UTF-8 bytes, so the order of the elements and the escaping
// count as well as the values.
std::string Bytes(const SimpleXMLElement& element)
{
    return Utf8(element.ToXML(CString(), false).GetString());
}

// Constant values keep the golden files the same on each machine. They are assigned by position,
// so a new or moved field in ServiceIdentity shifts the ones after it. The two versions differ in
// their last part, which makes a swap visible.
ServiceIdentity FixedIdentity()
{
    return {L"de",
            L"0123456789abcdef0123456789abcdef",
            L"Windows 10 (10.0.19045)",
            L"Altivo",
            L"full",
            L"2.1.0.7",
            L"2.1.0.9",
            L"ph4sh"};
}

SoftwareProductRecord Record(const std::wstring& name, int id, bool changed)
{
    SoftwareProductRecord record;
    record.DisplayName = name;
    record.RegKey = name + L"_is1";
    record.VInstalled = L"1.0";
    record.ID = id;
    // An id of -1 stands for a program the service doesn't know yet, and then the version id is -1
    // as well. Otherwise it is set 1000 higher, 17 giving 1017, so the two can't be mistaken for
    // each other in a request.
    record.VID = id == -1 ? -1 : id + 1000;
    record.Changed = changed;
    return record;
}

SimpleXMLElement Answer(const std::wstring& children)
{
    return SimpleXMLElement(SimpleXMLElement::kFromText,
                            CString((L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Global>\n<Softwares>\n" + children +
                                     L"</Softwares>\n</Global>\n")
                                        .c_str()));
}

// Takes the list id as text, so that a test can also write ids that are negative, empty or no
// number.
std::wstring Software(const std::wstring& listId, const std::wstring& more)
{
    return L"<Software><ListId>" + listId + L"</ListId>" + more + L"</Software>\n";
}
} // namespace

// Each record differs in one respect that can shape its part of the request: without an id, with
// an id, changed since the last time, kept out, or carrying names that go with a shortened key.
TEST(SoftwareServiceTest, UpdateRequestSendsEachRecordWithTheFactsItHas)
{
    SoftwareProductRecord unknown = Record(L"Unknown", -1, false);
    unknown.Language = L"1031";
    // The ampersand has to be escaped, or the request would not be well-formed XML.
    unknown.Manufacturer = L"Maker & Sons";
    unknown.URLHelp = L"https://help.test/";
    SoftwareProductRecord known = Record(L"Known", 17, false);
    known.Bit = 64;
    SoftwareProductRecord changed = Record(L"Changed", 18, true);
    SoftwareProductRecord keptOut = Record(L"Kept out", 19, false);
    // "-1" in this field is what marks a program as kept out; the answer tests below rely on the
    // same mark.
    keptOut.KVProduct = L"-1";
    SoftwareProductRecord shortName = Record(L"Short name", -1, false);
    shortName.KVRegKey = L"shortname";
    shortName.KVLanguage = L"German";
    const std::vector<const SoftwareProductRecord*> records = {&unknown, &known, &changed, &keptOut, &shortName};
    EXPECT_TRUE(
        MatchesGolden(L"softrefresh\\update_request.xml", Bytes(*MakeUpdateRequest(FixedIdentity(), L"7", records))));
}

// Sends one record twice with just the success flag turned, so the two golden files can differ in
// what that flag controls and nothing else.
TEST(SoftwareServiceTest, FeedbackSaysInstallSuccessOnlyOnSuccess)
{
    SoftwareProductRecord record = Record(L"Known", 17, true);
    record.LID = 2024;
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\feedback_success.xml",
                              Bytes(*MakeFeedbackRequest(L"0123456789abcdef0123456789abcdef", record, true))));
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\feedback_failure.xml",
                              Bytes(*MakeFeedbackRequest(L"0123456789abcdef0123456789abcdef", record, false))));
}

TEST(SoftwareServiceTest, UninstallInformationAndFeedbackRequests)
{
    SoftwareProductRecord unknown;
    unknown.DisplayName = L"Unknown";
    unknown.RegKey = L"Unknown_is1";
    unknown.Language = L"1031";
    SoftwareProductRecord known;
    known.DisplayName = L"Known";
    known.RegKey = L"{6F2B}";
    known.Bit = 64;
    known.ID = 17;
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\uninstall_info_request.xml",
                              Bytes(*MakeUninstallInfoRequest(FixedIdentity(), L"7", {&unknown, &known}))));
    // Puts 0 and -1 between two ordinary ids; the golden file fixes what becomes of them.
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\uninstall_feedback.xml",
                              Bytes(*MakeUninstallFeedbackRequest(FixedIdentity(), L"7", {41, 0, -1, 42}))));
}

// Each row varies the status, the download or the hash. An offer needs status 2, a URL and 64 hex
// digits together. With status 1 the URL and hash are stored but nothing is offered, and a good
// hash without a URL is dropped.
TEST(SoftwareServiceTest, AnswerOffersAnUpdateOnlyWithADownloadAndAUsableHash)
{
    const std::wstring status2 = L"<Status>2</Status><LatestVersion>2.0</LatestVersion>";
    const std::wstring url = L"<LatestVersionURL>https://dl.test/setup.exe</LatestVersionURL>";
    struct Case
    {
        const wchar_t* name;
        std::wstring more;
        bool offered;
        // The hash expected in the record afterwards, empty when the answer's URL or hash can't be
        // used.
        std::wstring hash;
    } cases[] = {
        {L"url and hash", status2 + url + L"<Hash>" + kHashUpper + L"</Hash>", true, kHashLower},
        {L"hash missing", status2 + url, false, L""},
        {L"hash short", status2 + url + L"<Hash>0123abcd</Hash>", false, L""},
        {L"hash not hex", status2 + url + L"<Hash>" + std::wstring(64, L'g') + L"</Hash>", false, L""},
        {L"url missing", status2 + L"<Hash>" + kHashLower + L"</Hash>", false, L""},
        {L"status 1", L"<Status>1</Status>" + url + L"<Hash>" + kHashLower + L"</Hash>", false, kHashLower},
    };
    for (const Case& c : cases)
    {
        SoftwareProductRecord record = Record(L"Program", -1, false);
        // Old values are planted so that a refused answer is seen to clear them. Left in place, an
        // earlier download could be paired with a newer hash.
        record.URL = L"https://old.test/";
        record.Hash = L"old";
        SimpleXMLElement answer = Answer(Software(L"0", c.more));
        ASSERT_TRUE(ApplyUpdateAnswer(answer, {&record})) << c.name;
        EXPECT_EQ(record.UpdateAvailable, c.offered) << c.name;
        EXPECT_EQ(record.Hash, c.hash) << c.name;
        // Both are empty or both are filled; a URL without a hash would be a download that can't
        // be checked.
        EXPECT_EQ(record.URL.empty(), c.hash.empty()) << c.name << ": URL and hash go together";
        EXPECT_TRUE(record.Changed) << c.name;
        if (c.offered)
        {
            EXPECT_EQ(record.VLatest, L"2.0");
        }
    }
}

// The list id is the index into the vector handed to ApplyUpdateAnswer: 0 is first, 1 is keptOut
// and 2 is untouched. No entry of the answer names 2, and 3 is one past the end.
TEST(SoftwareServiceTest, AnswerChangesOnlyTheRecordsItNamesAndKeepsKeptOutOnesUpdateFree)
{
    SoftwareProductRecord first = Record(L"First", -1, false);
    SoftwareProductRecord keptOut = Record(L"Kept out", 5, false);
    keptOut.KVProduct = L"-1";
    SoftwareProductRecord untouched = Record(L"Untouched", 9, false);
    const std::wstring offer =
        L"<Status>2</Status><LatestVersionURL>https://dl.test/a.exe</LatestVersionURL><Hash>" + kHashLower + L"</Hash>";
    // Gives the first program three different ids, so that a mix-up among them would show. The
    // kept-out program gets the very same offer and must come out changed, but without an update.
    SimpleXMLElement answer =
        Answer(Software(L"0", L"<Id>41</Id><VersionId>42</VersionId><LatestVersionId>43</LatestVersionId>"
                              L"<Name>First Pro</Name><ManufacturerName></ManufacturerName>" +
                                  offer) +
               Software(L"1", offer) + Software(L"-1", offer) + Software(L"3", offer) + Software(L"abc", offer) +
               Software(L"", offer) + L"<Software>" + offer + L"</Software>\n");
    ASSERT_TRUE(ApplyUpdateAnswer(answer, {&first, &keptOut, &untouched}));
    EXPECT_EQ(first.ID, 41);
    EXPECT_EQ(first.VID, 42);
    EXPECT_EQ(first.LID, 43);
    EXPECT_EQ(first.DisplayName, L"First Pro");
    EXPECT_TRUE(first.UpdateAvailable);
    EXPECT_FALSE(keptOut.UpdateAvailable) << "a kept-out program is never offered an update";
    EXPECT_TRUE(keptOut.Changed);
    EXPECT_FALSE(untouched.Changed) << "list ids -1, past the end, not a number or missing name no record";
    EXPECT_EQ(untouched.ID, 9);

    // An answer without a Softwares element returns false, which lets the caller tell it from one
    // that was applied.
    SimpleXMLElement empty(SimpleXMLElement::kFromText, CString(L"<Global><Vars/></Global>"));
    EXPECT_FALSE(ApplyUpdateAnswer(empty, {&first}));
}

// The three Vars have a category, none, and an empty one. The last two are skipped, so a missing
// and an empty category count the same.
TEST(SoftwareServiceTest, OnlyVarsWithACategoryBecomeEvents)
{
    SimpleXMLElement answer(SimpleXMLElement::kFromText,
                            CString(L"<Global><Vars><Var><Category>STATS</Category><Action>SU</Action>"
                                    L"<label>l</label><value>3</value></Var><Var><Action>none</Action></Var>"
                                    L"<Var><Category></Category></Var></Vars></Global>"));
    const std::vector<ServiceEvent> events = ReadServiceEvents(answer);
    // An ASSERT, since the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].category, L"STATS");
    EXPECT_EQ(events[0].action, L"SU");
    EXPECT_EQ(events[0].label, L"l");
    EXPECT_EQ(events[0].value, L"3");
}

TEST(SoftwareServiceTest, GamesRequestSendsEveryRecordAndTheAnswerMarksGames)
{
    SoftwareProductRecord steam = Record(L"Steam App 570", -1, false);
    steam.Language = L"1033";
    SoftwareProductRecord known = Record(L"Known", 17, true);
    known.KVProduct = L"-1";
    EXPECT_TRUE(MatchesGolden(L"softrefresh\\games_request.xml",
                              Bytes(*MakeGamesRequest(FixedIdentity(), L"", {&steam, &known}))));

    // The type names are searched as one text without regard to case: "Videogame" as the second
    // type is enough, "Editor" is not.
    SimpleXMLElement answer =
        Answer(Software(L"0", L"<Id>5</Id><SoftwareTypes><Type><Name>Action</Name></Type><Type><Name>Videogame</Name>"
                              L"</Type></SoftwareTypes>") +
               Software(L"1", L"<SoftwareTypes><Type><Name>Editor</Name></Type></SoftwareTypes>"));
    ASSERT_TRUE(ApplyGamesAnswer(answer, {&steam, &known}));
    EXPECT_TRUE(steam.Game) << "the joined type names hold GAME";
    EXPECT_EQ(steam.ID, 5);
    EXPECT_FALSE(known.Game);
    // The ratio is set to -1 for both programs, whether or not the service calls them games.
    EXPECT_EQ(steam.UninstRatio, -1);
    EXPECT_EQ(known.UninstRatio, -1) << "every answered program loses its ratio";
}

// The key test and the id are separate: the key must begin with "Steam App" in exactly this case,
// and "Steam Apps" passes too. The id is -1 when no positive number follows. 4294967296 is one
// more than 32 bits hold, so the id has to be read as 64 bits.
TEST(SoftwareServiceTest, SteamAppIdsComeFromTheKeyName)
{
    const struct
    {
        const wchar_t* key;
        bool steam;
        int64_t id;
    } cases[] = {
        {L"Steam App 570", true, 570},  {L"Steam App x", true, -1},     {L"Steam App 0", true, -1},
        {L"Steam App", true, -1},       {L"Steam Apps", true, -1},      {L"Steam App 4294967296", true, 4294967296},
        {L"steam app 570", false, 570}, {L"My Steam App 1", false, -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsSteamAppKey(c.key), c.steam) << Utf8(c.key);
        EXPECT_EQ(SteamAppId(c.key), c.id) << Utf8(c.key);
    }
}
