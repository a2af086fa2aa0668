/*
 * Checks the store that keeps client data and the current news message in data.xml. Most cases
 * plant such a file in a sandbox folder, open a store on it with a fixed environment and then read
 * back the message or the file. A message counts only if its stored hash matches the client data,
 * so the helpers first let a store work out that hash. The store may write when it ends, which is
 * why it lives in an inner block wherever the file is read afterwards. Further cases cover the
 * rules for commands, ids, links and colours, the picture cache, and a news folder that is a link.
 */
#include "framework/services/NewsfeedStore.h"

#include "foundation/identity/Md5.h"
#include "foundation/text/TextConversion.h"
#include "toolkit/images/ZoImage.h"

#include "tests/foundation/TestBytes.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/main/services/NewsfeedFixture.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TextBytes.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr LONGLONG kInstallTime = NewsfeedFixture::kInstallTime;
// The same value that TrayFile writes as lastdate, four days before kToday.
constexpr LONGLONG kLastUse = 1796904000; // 2026-12-10 12:00 UTC
constexpr LONGLONG kToday = 1797249600;   // 2026-12-14 12:00 UTC
constexpr wchar_t kTodayText[] = L"2026-12-14";

// 23:59:59 local time of the day, as the CRT reckons it.
LONGLONG LocalEndOf(int year, int month, int day)
{
    // The tm structure counts years from 1900 and months from 0, so 2026-12-14 becomes 126, 11 and
    // 14. With tm_isdst at -1 the CRT works out for itself whether summer time applies on that
    // day.
    std::tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 59;
    local.tm_isdst = -1;
    return _mktime64(&local);
}

using NewsfeedFixture::FixedEnvironment;

std::string Narrow(const std::wstring& text)
{
    // Passes through c_str(), so text after an embedded null would be lost.
    return TextToUtf8(CString(text.c_str()));
}

// data.xml as the tray leaves it: the client record, the current message with
// the hash of the client data it was fetched for, the active list and a child
// the main program does not read.
std::string TrayFile(const std::wstring& item, const std::wstring& hash, const std::wstring& active)
{
    // The id and date are those of the fixed environment, so the record is accepted as this
    // client's own. The item and active arguments go in as ready XML, which lets a case leave out
    // children or add extra ones.
    return Narrow(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<norvinewsfeed>\n\t<client>\n"
                  L"\t\t<id>0123456789abcdef0123456789abcdef</id>\n\t\t<date>1767355200</date>\n"
                  L"\t\t<lastdate>1796904000</lastdate>\n\t</client>\n\t<newsfeed>\n" +
                  item + L"\t\t<ClientDataHash>" + hash + L"</ClientDataHash>\n\t</newsfeed>\n\t<active>\n" + active +
                  L"\t</active>\n\t<lastfetch>1797200000</lastfetch>\n</norvinewsfeed>\n");
}

// Writes the pairs in the order given and escapes nothing, so a value must not contain XML markup
// characters. The result is a fragment, and fragments can be joined to build a larger item.
std::wstring Children(const std::vector<std::pair<std::wstring, std::wstring>>& children)
{
    std::wstring text;
    for (const auto& [name, value] : children)
        text += L"\t\t<" + name + L">" + value + L"</" + name + L">\n";
    return text;
}

// Gives every case its own sandbox and the means to plant a message in it. A planted message needs
// a hash that fits, so planting runs a store once and then overwrites the file that store used.
class NewsfeedStoreTest : public ::testing::Test
{
  protected:
    std::wstring DataFile() const { return sandbox.Path(L"content\\newsfeed\\data.xml"); }

    // The hash the tray stores: that of the client data of this client record.
    std::wstring ClientHash(const NewsfeedEnvironment& environment) const
    {
        // The planted record carries no message and no hash, as only the client part matters here.
        // Whatever data.xml held before is lost, so call this before writing the file a case
        // depends on.
        sandbox.Create(L"content\\newsfeed\\data.xml", TrayFile(L"", L"", L""));
        CNewsfeedStore store(environment);
        // Must come before the hash is read, because the hash is taken over the prepared data.
        store.PrepareClientData();
        return W(store.GetClientDataHash());
    }

    // The default list marks n7 as active, so it suits items with that id. Any other id needs its
    // own list.
    void PlantMessage(const std::wstring& item, const std::wstring& active = L"\t\t<n7>1</n7>\n")
    {
        // The arguments are worked out before Create runs, so the file written inside ClientHash
        // is replaced by the complete one. The hash still fits when a store later opens the file
        // at another time, as the cases with a later now expect.
        sandbox.Create(L"content\\newsfeed\\data.xml",
                       TrayFile(item, ClientHash(FixedEnvironment(sandbox, kToday)), active));
    }

    // Reads the file and not the store, so call it after the store has ended. It also checks a
    // child that belongs to the tray, which has to survive whether or not the message is dropped.
    bool StoredMessageKept() const
    {
        SimpleXMLElement stored;
        EXPECT_TRUE(stored.LoadFromFile(DataFile().c_str()));
        EXPECT_NE(stored.FindChild(L"lastfetch"), nullptr) << "the tray's own children are kept";
        return stored.FindChild(L"newsfeed") != nullptr;
    }

    TestSupport::SandboxFolder sandbox;
};

// The golden files pin both the exact bytes of the client data and their MD5, as a changed byte
// would make stored messages look foreign.
TEST_F(NewsfeedStoreTest, ClientDataMatchesGoldenBytesAndHash)
{
    {
        CNewsfeedStore store(FixedEnvironment(sandbox, kLastUse));
        store.PrepareClientData();
        const std::string bytes = TextToUtf8(store.GetClientData().ToXML(CString(), true));
        EXPECT_TRUE(MatchesGolden(L"main\\newsfeed_client.xml", bytes));
        EXPECT_EQ(Narrow(W(store.GetClientDataHash())), ReadGoldenFile(L"main\\newsfeed_client.md5"));
    }
    // The fresh client record was written when the store ended.
    SimpleXMLElement stored;
    ASSERT_TRUE(stored.LoadFromFile(DataFile().c_str()));
    EXPECT_EQ(W(stored.GetName()), L"norvinewsfeed");
    SimpleXMLElement* client = stored.FindChild(L"client");
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(W(client->FindChild(L"id")->GetValue()), L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(client->FindChild(L"date")->GetValueInt64(), kInstallTime);
    // A new record takes the current time as its last use, while its date is the time of
    // installation.
    EXPECT_EQ(client->FindChild(L"lastdate")->GetValueInt64(), kLastUse);
}

TEST_F(NewsfeedStoreTest, BrokenOrIncompleteFileGetsAFreshClientRecord)
{
    std::string damagedEnd = TrayFile(L"", L"", L"\t\t<n7>1</n7>\n");
    // The 16 characters replaced are exactly the closing root tag. Everything before it, the
    // complete client record included, stays readable, so this case shows that a damaged end
    // spoils the whole file.
    damagedEnd.replace(damagedEnd.rfind("</norvinewsfeed>"), 16, "<>");
    struct Case
    {
        const char* name;
        std::string file;
        bool logged; // a file that is there but not a store is worth a line
    };
    // The second file is sound XML with an id and a date but no lastdate, and a record with a gap
    // is given up as a whole.
    const Case cases[] = {
        {"not xml", "\x01\x02 not xml at all", true},
        {"client record without lastdate",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<norvinewsfeed>\n\t<client>\n\t\t<id>other</id>\n"
         "\t\t<date>5</date>\n\t</client>\n</norvinewsfeed>\n",
         true},
        {"closing tag damaged", damagedEnd, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Created before the store, so that it sees the line written while the file is loaded.
        TestSupport::TraceLogWatch log;
        sandbox.Create(L"content\\newsfeed\\data.xml", c.file);
        {
            NewsfeedEnvironment environment = FixedEnvironment(sandbox, kToday);
            environment.installTime = 0; // unknown: the record takes now
            CNewsfeedStore store(environment);
            NewsfeedItem item;
            EXPECT_FALSE(store.GetCurrentItem(item, kNewsfeedNoExcludedKind));
        }
        EXPECT_EQ(log.Contains(L"not readable; starting a new one"), c.logged);
        // What was written is a store the next start reads.
        SimpleXMLElement stored;
        ASSERT_TRUE(stored.LoadFromFile(DataFile().c_str()));
        EXPECT_EQ(W(stored.GetName()), L"norvinewsfeed");
        SimpleXMLElement* client = stored.FindChild(L"client");
        ASSERT_NE(client, nullptr);
        // The id comes from the environment. In the second case the file's own id, "other", must
        // not live on, nor its date of 5.
        EXPECT_EQ(W(client->FindChild(L"id")->GetValue()), L"0123456789abcdef0123456789abcdef");
        EXPECT_EQ(client->FindChild(L"date")->GetValueInt64(), kToday);
        EXPECT_TRUE(TestSupport::ReadWholeFile(DataFile()).find("</norvinewsfeed>") != std::string::npos);
    }
}

// A save writes a checked copy first and then puts it in place of the file. Stopping between the
// two steps must leave the old file exactly as it was and clear the copy away.
TEST_F(NewsfeedStoreTest, ASaveCutShortBeforeTheReplaceLeavesTheOldFile)
{
    PlantMessage(Children({{L"id", L"n7"}, {L"title", L"Hello"}, {L"enddate", kTodayText}}));
    const std::string before = TestSupport::ReadWholeFile(DataFile());
    // Without this flag the case would also pass if no save took place at all.
    bool reached = false;
    {
        NewsfeedEnvironment environment = FixedEnvironment(sandbox, kToday);
        // Called with the bytes of the copy just before the replace; returning false stops the
        // save at that point.
        environment.beforeReplace = [&](const std::string& bytes) {
            reached = true;
            // The checked copy is whole: only the replace is missing.
            SimpleXMLElement written;
            EXPECT_TRUE(written.LoadFromBytes(bytes));
            EXPECT_EQ(written.FindChild(L"client")->FindChild(L"lastdate")->GetValueInt64(), kToday + 60);
            return false;
        };
        // Later than the planted lastdate, so there is a real change to write.
        environment.now = kToday + 60;
        CNewsfeedStore store(environment);
        store.UpdateLastUseDate();
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(TestSupport::ReadWholeFile(DataFile()), before);
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(sandbox.Path(L"content\\newsfeed\\~*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "no temporary file is left behind";
    // Only a search that found something has a handle to close.
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_TRUE(StoredMessageKept());
}

// Which stored message is current, and which is dropped from the file.
TEST_F(NewsfeedStoreTest, CurrentMessageConditions)
{
    // The end date is inclusive and judged in local time: 23:59:59 of that day still counts, and
    // one second later does not.
    const LONGLONG endOfToday = LocalEndOf(2026, 12, 14);
    const std::wstring text = Children({{L"id", L"n7"}, {L"title", L"Hello"}, {L"enddate", kTodayText}});
    const std::wstring link =
        Children({{L"id", L"n7"}, {L"title", L"Hi"}, {L"enddate", kTodayText}, {L"URLonly", L"https://x.test/a"}});
    // Being current and being kept are separate results. A message that can no longer apply is
    // dropped from the file, while one that is merely not wanted by this caller stays for another.
    struct Case
    {
        const char* name;
        std::wstring item;
        std::wstring active;
        LONGLONG now;
        CString version; // of the program reading: another one changes the client data
        // -1 excludes no kind, as the first case shows by getting its text message.
        int excludedKind;
        bool current;
        bool kept;
    };
    const std::wstring on = L"\t\t<n7>1</n7>\n";
    const Case cases[] = {
        {"last second of the end day", text, on, endOfToday, L"3.1.0.7", -1, true, true},
        {"a second after the end day", text, on, endOfToday + 1, L"3.1.0.7", -1, false, false},
        {"fetched for other client data", text, on, kToday, L"3.2.0.0", -1, false, false},
        {"not active", text, L"\t\t<n7>0</n7>\n", kToday, L"3.1.0.7", -1, false, false},
        {"not in the active list", text, L"\t\t<n8>1</n8>\n", kToday, L"3.1.0.7", -1, false, false},
        {"no title", Children({{L"id", L"n7"}, {L"enddate", kTodayText}}), on, kToday, L"3.1.0.7", -1, false, false},
        {"end date too short", Children({{L"id", L"n7"}, {L"title", L"t"}, {L"enddate", L"2026-12-1"}}), on, kToday,
         L"3.1.0.7", -1, false, false},
        {"link only, link kind excluded", link, on, kToday, L"3.1.0.7", kNewsfeedKindLinkOnly, false, true},
        {"link only, text kind excluded", link, on, kToday, L"3.1.0.7", kNewsfeedKindText, true, true},
        {"command of another form", text + Children({{L"command", L"run x"}}), on, kToday, L"3.1.0.7", -1, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The hash is always taken with the fixture's version and kToday, not with the values of
        // the case, or the row with another version would match after all.
        sandbox.Create(L"content\\newsfeed\\data.xml",
                       TrayFile(c.item, ClientHash(FixedEnvironment(sandbox, kToday)), c.active));
        {
            NewsfeedEnvironment environment = FixedEnvironment(sandbox, c.now);
            environment.version = c.version;
            CNewsfeedStore store(environment);
            NewsfeedItem item;
            EXPECT_EQ(store.GetCurrentItem(item, c.excludedKind), c.current);
            if (c.current)
            {
                EXPECT_EQ(W(item.id), L"n7");
            }
        }
        // Checked outside the block, since a dropped message is gone from the file only after the
        // store has written it.
        EXPECT_EQ(StoredMessageKept(), c.kept);
    }
}

// Fills in the optional children too and checks that each reaches its own field. The later save
// may change only the last use and must leave the message in the file.
TEST_F(NewsfeedStoreTest, MessageFieldsAndLastUse)
{
    PlantMessage(Children({{L"id", L"n7"},
                           {L"nid", L"42"},
                           {L"title", L"Clean up"},
                           {L"enddate", L"2027-01-31"},
                           {L"text", L"Body"},
                           {L"btntext", L"Go"},
                           {L"url", L"https://example.test/more"},
                           {L"command", L"scan Regscrub"},
                           {L"dontpopup", L"1"},
                           {L"tags", L"a b"},
                           {L"colorfg", L"FF8000"},
                           {L"colorbg", L"F80"}}));
    {
        CNewsfeedStore store(FixedEnvironment(sandbox, kToday + 60));
        NewsfeedItem item;
        ASSERT_TRUE(store.GetCurrentItem(item, kNewsfeedNoExcludedKind));
        EXPECT_EQ(W(item.nid), L"42");
        EXPECT_EQ(W(item.title), L"Clean up");
        EXPECT_EQ(W(item.text), L"Body");
        EXPECT_EQ(W(item.buttonText), L"Go");
        EXPECT_EQ(W(item.link), L"https://example.test/more");
        EXPECT_TRUE(item.hasCommand);
        // The scan name is put into lower case and the whole argument into quotes, ready for a
        // command line.
        EXPECT_EQ(W(item.command), L"\"/scan:regscrub\"");
        EXPECT_TRUE(item.dontPopup);
        EXPECT_EQ(W(item.tags), L"a b");
        EXPECT_EQ(item.kind, kNewsfeedKindText);
        // FF8000 is read as red, green, blue: FF is 255, 80 is 128 and 00 is 0.
        EXPECT_TRUE(item.foregroundSet);
        EXPECT_EQ(GetRValue(item.foreground), 255);
        EXPECT_EQ(GetGValue(item.foreground), 128);
        EXPECT_EQ(GetBValue(item.foreground), 0);
        // F80 has three digits and not six, so the colour counts as not set. The message itself is
        // still accepted.
        EXPECT_FALSE(item.backgroundSet);
        store.UpdateLastUseDate();
    }
    SimpleXMLElement stored;
    ASSERT_TRUE(stored.LoadFromFile(DataFile().c_str()));
    EXPECT_EQ(stored.FindChild(L"client")->FindChild(L"lastdate")->GetValueInt64(), kToday + 60);
    EXPECT_NE(stored.FindChild(L"newsfeed"), nullptr);
}

// The rules are checked here as plain functions, without a store or a file. They decide what may
// become a command line, a file name, a link to open or a colour.
TEST(NewsfeedRules, CommandsIdsLinksAndColours)
{
    // A null means refused. Only "start" as a whole and "scan" with one plain name are understood,
    // in either case. A space, quote, dot or backslash in the name refuses it, so text from a
    // message cannot add a further argument or leave the quotes.
    const std::pair<const wchar_t*, const wchar_t*> commands[] = {
        {L"start", L"/scanall"},
        {L"START", L"/scanall"},
        {L"scan Regscrub", L"\"/scan:regscrub\""},
        {L"scan reg_scrub2", L"\"/scan:reg_scrub2\""},
        {L"run x", nullptr},
        {L"scan", nullptr},
        {L"scan regscrub /uninstall", nullptr},
        {L"scan a\" & calc", nullptr},
        {L"scan ..\\x", nullptr},
        {L"started", nullptr},
    };
    for (const auto& [text, expected] : commands)
    {
        CString command;
        EXPECT_EQ(MakeNewsfeedCommand(text, command), expected != nullptr) << text;
        // A refused command must leave the result empty, not half built.
        EXPECT_EQ(W(command), expected ? expected : L"") << text;
    }

    // An accepted id also serves as the name of the cached picture, so path characters, dots,
    // spaces and non-ASCII letters are refused. The length limit is 64: 64 letters pass and 65 do
    // not.
    const std::pair<std::wstring, bool> ids[] = {
        {L"n7", true},
        {L"Spring-2027_a", true},
        {L"", false},
        {L"..\\evil", false},
        {L"a/b", false},
        {L"a.png", false},
        {L"x y", false},
        {L"C:", false},
        {L"\u00e4bc", false},
        {std::wstring(64, L'a'), true},
        {std::wstring(65, L'a'), false},
    };
    for (const auto& [id, safe] : ids)
        EXPECT_EQ(IsSafeNewsfeedId(id.c_str()), safe) << id;

    // Only https with something after the slashes passes, whatever the case of the scheme. Plain
    // http is refused as well as local files and scripts.
    const std::pair<const wchar_t*, bool> links[] = {
        {L"https://example.test/a", true}, {L"HTTPS://example.test", true}, {L"http://example.test", false},
        {L"file:///C:/x", false},          {L"javascript:alert(1)", false}, {L"https://", false},
        {L"C:\\Windows\\x.exe", false},
    };
    for (const auto& [link, safe] : links)
        EXPECT_EQ(IsSafeNewsfeedLink(link), safe) << link;

    // Exactly six hex digits are needed, in either case. CLR_INVALID in the table means that the
    // text is refused.
    const std::pair<const wchar_t*, COLORREF> colours[] = {
        {L"FF8000", RGB(255, 128, 0)}, {L"00ff7f", RGB(0, 255, 127)}, {L"F80", CLR_INVALID},
        {L"GG0000", CLR_INVALID},      {L"FF80000", CLR_INVALID},     {L"", CLR_INVALID},
    };
    for (const auto& [text, expected] : colours)
    {
        // Set beforehand so that a refusal can be seen to leave the caller's colour as it was.
        COLORREF colour = CLR_INVALID;
        EXPECT_EQ(ParseNewsfeedColour(text, colour), expected != CLR_INVALID) << text;
        EXPECT_EQ(colour, expected) << text;
    }
}

// Items the dashboard must never act on: each is refused, and with a trace line.
TEST_F(NewsfeedStoreTest, UnsafeItemsAreRefused)
{
    // A valid title and end date, so that each item fails for its one bad child and not for
    // something missing.
    const std::wstring base = Children({{L"title", L"t"}, {L"enddate", kTodayText}});
    const std::pair<std::wstring, const wchar_t*> items[] = {
        {Children({{L"id", L"..\\..\\evil"}}) + base, L"NEWSFEED refused id"},
        {Children({{L"id", L"n7"}, {L"URLonly", L"http://plain.test"}}) + base, L"NEWSFEED refused link"},
        {Children({{L"id", L"n7"}, {L"url", L"file:///C:/x.exe"}}) + base, L"NEWSFEED refused link"},
        {Children({{L"id", L"n7"}, {L"imageUrl", L"http://plain.test/a.png"}}) + base, L"NEWSFEED refused image"},
        {Children({{L"id", L"n7"}, {L"command", L"scan x /s"}}) + base, L"NEWSFEED refused command"},
    };
    CNewsfeedStore store(FixedEnvironment(sandbox, kToday));
    for (const auto& [children, line] : items)
    {
        SimpleXMLElement element(SimpleXMLElement::kFromText,
                                 CString((L"<newsfeed>\n" + children + L"</newsfeed>\n").c_str()), true);
        // A new watch for each item, since two of them expect the same line and the first would
        // otherwise vouch for the second.
        const TestSupport::TraceLogWatch log;
        NewsfeedItem item;
        EXPECT_FALSE(store.ParseItem(&element, item)) << children;
        EXPECT_TRUE(log.Contains(line)) << children << log.NewText();
    }
}
// Pictures come from the local server; GDI+ decodes them as in the program.
class NewsfeedImageTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        // The base class comes first, because the cases need its server and port.
        WebServerTest::SetUp();
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr), Gdiplus::Ok);
    }
    // GDI+ objects must be gone before the shutdown. The items and their images are locals of the
    // test body and have ended by now.
    void TearDown() override { Gdiplus::GdiplusShutdown(m_gdiplus); }

    bool Parse(CNewsfeedStore& store, const wchar_t* id, const std::wstring& url, NewsfeedItem& item)
    {
        // All but the id and the picture address is fixed and valid, so those two decide the
        // outcome.
        const std::wstring children =
            Children({{L"id", id}, {L"title", L"t"}, {L"enddate", kTodayText}, {L"imageUrl", url}});
        SimpleXMLElement element(SimpleXMLElement::kFromText,
                                 CString((L"<newsfeed>\n" + children + L"</newsfeed>\n").c_str()), true);
        return store.ParseItem(&element, item);
    }
    // The cache file is named after the message id alone; the address plays no part in it.
    std::wstring Cached(const wchar_t* id) const { return sandbox.Path(L"content\\newsfeed\\") + id + L".png"; }

    TestSupport::SandboxFolder sandbox;
    ULONG_PTR m_gdiplus = 0;
};

// Follows one picture from download to cache, then two failures. Each failure uses a new id,
// because a known one would be answered from the cache.
TEST_F(NewsfeedImageTest, DownloadedOnceCachedAndRefusedWhenBroken)
{
    NewsfeedEnvironment environment = FixedEnvironment(sandbox, kToday);
    // Sends the https download to the local server's port. The address in the trace line stays
    // without a port.
    environment.downloadPort = port;
    CNewsfeedStore store(environment);

    NewsfeedItem item;
    ASSERT_TRUE(Parse(store, L"pic", W(WebTest::Url(L"/png/3x2")), item));
    EXPECT_EQ(item.kind, kNewsfeedKindImage);
    ASSERT_TRUE(item.image);
    EXPECT_EQ(item.image->GetWidth(), 3);
    EXPECT_EQ(item.image->GetHeight(), 2);
    const std::string cached = ReadFileBytes(Cached(L"pic"));
    // A PNG file starts with one non-text byte and then the letters PNG, so the comparison begins
    // at offset 1.
    EXPECT_EQ(cached.substr(1, 3), "PNG");
    // The cached file is used: a URL that no longer answers does not matter.
    NewsfeedItem again;
    // The same id with an address that would fail: success is possible only through the cached
    // file.
    EXPECT_TRUE(Parse(store, L"pic", W(WebTest::Url(L"/status/404")), again));
    EXPECT_EQ(again.image->GetWidth(), 3);

    {
        const TestSupport::TraceLogWatch log;
        NewsfeedItem failed;
        EXPECT_FALSE(Parse(store, L"gone", W(WebTest::Url(L"/status/404")), failed));
        EXPECT_TRUE(log.Contains(L"NEWSFEED Error Download https://127.0.0.1/status/404")) << log.NewText();
        EXPECT_TRUE(ReadFileBytes(Cached(L"gone")).empty());
    }
    {
        // An answer that is no picture is not kept as one.
        const TestSupport::TraceLogWatch log;
        NewsfeedItem broken;
        EXPECT_FALSE(Parse(store, L"junk", W(WebTest::Url(L"/files/junk.png")), broken));
        EXPECT_FALSE(broken.image);
        // Asks for the file itself and not its content, as an empty file left behind would also be
        // wrong. A broken picture kept under this id would be taken for a cached one next time.
        EXPECT_EQ(GetFileAttributesW(Cached(L"junk").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(log.Contains(L"does not decode")) << log.NewText();
    }
}
} // namespace

// The tray keeps the store elevated, below the shared data folder where anyone
// may make a folder first: with the news folder a link, nothing behind it is
// read or written, and the store starts afresh in memory.
TEST(NewsfeedStoreLinks, ANewsFolderThatIsALinkIsLeftAlone)
{
    const std::wstring tree = TestSupport::ProgramFolder() + L"news-links\\";
    const std::string before = TestSupport::ReadWholeFile(tree + L"other\\data.xml");
    // If the tree were missing, both readings would be empty and the comparison at the end would
    // pass without showing anything.
    ASSERT_FALSE(before.empty()) << "the tree is planted";
    const TestSupport::TraceLogWatch log;
    {
        // Only needed to build the environment; the folder is replaced two lines further on.
        const TestSupport::SandboxFolder unused;
        NewsfeedEnvironment environment = FixedEnvironment(unused, kToday);
        environment.folder = KvOSAL::KvPath((tree + L"content\\newsfeed\\").c_str());
        CNewsfeedStore store(environment);
        // Forces an attempt to save, so that writing through the link is tried as well as reading.
        store.UpdateLastUseDate();
    }
    EXPECT_EQ(TestSupport::ReadWholeFile(tree + L"other\\data.xml"), before);
    // The one entry is data.xml. A temporary file or a new store behind the link would raise the
    // count.
    EXPECT_EQ(TestSupport::EntriesOf(tree + L"other\\").size(), 1u);
    EXPECT_TRUE(log.Contains(L"lies behind a link"));
}
