// The tray's news job and the store's fetch against the web tests' local
// server: the installation and daily gates, the choice of the message, what
// is shown, stored and marked, hostile ids and commands, and data.xml as
// the job leaves it.
#include "tray/periphery/NewsfeedThread.h"

#include "foundation/text/TextConversion.h"
#include "foundation/xml/SimpleXMLElement.h"

#include "tests/foundation/WebTestServer.h"
#include "tests/main/services/NewsfeedFixture.h"
#include "tests/main/services/NtpResponder.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/tray/PeripheryServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr LONGLONG kInstallTime = NewsfeedFixture::kInstallTime;
constexpr LONGLONG kToday = 1797249600; // 2026-12-14 12:00 UTC
constexpr LONGLONG kDay = 86400;

// Builds one item of the feed. The text in more goes in unescaped, so callers can add whole child
// elements. The default end date lies 17 days after kToday, so the message is still valid.
std::wstring Message(const std::wstring& id, const std::wstring& more = L"",
                     const std::wstring& endDate = L"2026-12-31")
{
    return L"\t<item>\n\t\t<id>" + id + L"</id>\n\t\t<title>Title " + id + L"</title>\n\t\t<enddate>" + endDate +
           L"</enddate>\n" + more + L"\t</item>\n";
}

// Each test has its own tag, which names its answer file on the server and marks its requests. The
// job's clocks and the last check are plain values of the test, and what the job keeps between
// runs is in data.xml in the sandbox.
class NewsfeedJobTest : public WebServerTest
{
  protected:
    void SetUp() override
    {
        WebServerTest::SetUp();
        // Fails without harm if the folder is already there. The web-test folder above it has to
        // exist, since only the last level is created.
        CreateDirectoryW((TestSupport::ProgramFolder() + L"web-test\\news").c_str(), nullptr);
    }
    void TearDown() override { DeleteFileW(AnswerPath().c_str()); }

    std::wstring AnswerPath() const { return TestSupport::ProgramFolder() + L"web-test\\news\\" + m_tag + L".xml"; }
    void Answer(const std::wstring& messages)
    {
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before the next request. An earlier answer is replaced.
        std::ofstream(std::filesystem::path(AnswerPath()), std::ios::binary | std::ios::trunc) << TextToUtf8(
            CString((L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<news>\n" + messages + L"</news>\n").c_str()));
    }
    // A store of fixed client data whose service is this test's answer.
    NewsfeedEnvironment Environment()
    {
        NewsfeedEnvironment environment = NewsfeedFixture::FixedEnvironment(m_sandbox, kToday);
        // The tag is in the address twice: in the path it picks the answer file, in the query it
        // is what the server counts for Requests().
        environment.serviceUrl =
            (L"https://127.0.0.1:" + std::to_wstring(port) + L"/news/" + m_tag + L"?tag=" + m_tag).c_str();
        // The time of the last check lives in the fixture, so a test can move to another day by
        // setting it and can see when the job writes it. These functions hold this and must not
        // outlive the test.
        environment.readLastCheck = [this] { return lastCheck; };
        environment.writeLastCheck = [this](LONGLONG now) { lastCheck = now; };
        return environment;
    }
    // The job as the frame runs it, its clocks fixed, showing through the recorder.
    NewsfeedJob Job()
    {
        NewsfeedJob job;
        job.networkTime = [] { return static_cast<__time64_t>(kToday); };
        job.installTime = [] { return kInstallTime; };
        job.uptimeSeconds = [] { return 3600ull; };
        job.window = [] { return HWND_MESSAGE; };
        job.windowPolls = 0;
        // Each run opens a new store, so what it knows of earlier messages comes from data.xml.
        job.openStore = [this] { return std::make_unique<CNewsfeedStore>(Environment()); };
        // Records the id even when it reports failure, so a test can tell a message that was
        // offered from one that was marked as shown.
        job.show = [this](const NewsfeedItem& item) {
            shown.push_back(item.id.GetString());
            return cockpitShows;
        };
        return job;
    }
    // Counts all requests of this test so far. It does not start again between the runs of one
    // test.
    int Requests() const { return CountedRequests(m_tag, port); }

    // data.xml as the job left it.
    SimpleXMLElement Stored() const
    {
        SimpleXMLElement stored;
        EXPECT_TRUE(stored.LoadFromFile(m_sandbox.Path(L"content\\newsfeed\\data.xml").c_str()));
        return stored;
    }
    static CString Child(SimpleXMLElement& element, const wchar_t* path1, const wchar_t* path2 = nullptr)
    {
        SimpleXMLElement* first = element.FindChild(path1);
        SimpleXMLElement* second = first && path2 ? first->FindChild(path2) : first;
        return second ? second->GetValue() : CString(L"<none>");
    }

    // Two days back, so the first run of a test passes the daily gate.
    LONGLONG lastCheck = kToday - 2 * kDay;
    std::vector<std::wstring> shown;
    bool cockpitShows = true;
    TestSupport::SandboxFolder m_sandbox;
    std::wstring m_tag = UniqueTag(L"news");
};
} // namespace

TEST_F(NewsfeedJobTest, TheLaterOfTwoUnseenMessagesIsShownAndRecorded)
{
    // Both messages are new and the last in the feed wins. The shown n2 goes into "old" with 1 and
    // becomes the stored newsfeed message, while n1 is listed only under "active".
    Answer(Message(L"n1") + Message(L"n2"));
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"n2"}));
    EXPECT_EQ(lastCheck, kToday);
    SimpleXMLElement stored = Stored();
    EXPECT_STREQ(Child(stored, L"old", L"n2").GetString(), L"1");
    EXPECT_STREQ(Child(stored, L"old", L"n1").GetString(), L"<none>");
    EXPECT_STREQ(Child(stored, L"active", L"n1").GetString(), L"1");
    EXPECT_STREQ(Child(stored, L"newsfeed", L"id").GetString(), L"n2");

    // The next day n2 is in "old": n1 is the last one not shown.
    lastCheck = kToday - kDay;
    shown.clear();
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"n1"}));
    EXPECT_EQ(Requests(), 2);
}

TEST_F(NewsfeedJobTest, OneRequestADayAndNothingMarkedThatWasNotShown)
{
    Answer(Message(L"n1"));
    // The job offers the message, but show reports that it did not appear, so no "old" entry may
    // be written.
    cockpitShows = false;
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"n1"}));
    SimpleXMLElement stored = Stored();
    EXPECT_STREQ(Child(stored, L"old").GetString(), L"<none>");

    // Within the day: no request, although the message was not shown.
    shown.clear();
    // 86399 seconds since the last check, one short of a day. The run further down uses exactly a
    // day, and that is enough to ask again.
    lastCheck = kToday - kDay + 1;
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Requests(), 1);

    // The day's mark moves before the request, so a failing service is asked
    // again only the next day.
    lastCheck = kToday - kDay;
    // Without its answer file the server replies 404.
    DeleteFileW(AnswerPath().c_str());
    const TestSupport::TraceLogWatch log;
    // The job returns 0 for a failed fetch too, so the failure has to be read from the log and
    // from the moved last check.
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_EQ(lastCheck, kToday);
    EXPECT_TRUE(log.Contains(L"ERROR ## NEWSFEED - Error connect 404")) << log.NewText();
}

TEST_F(NewsfeedJobTest, AServiceOutOfReachIsAWarningNotAnError)
{
    // Nothing listens on this port of this machine, as no service answers without a network.
    NewsfeedEnvironment environment = Environment();
    environment.serviceUrl = L"https://127.0.0.1:9/news";
    const TestSupport::TraceLogWatch log;
    // Uses the store directly, without the job and its gates, to see the result of the fetch
    // itself.
    CNewsfeedStore store(environment);
    NewsfeedItem item;
    EXPECT_FALSE(store.FetchNews(item));
    EXPECT_TRUE(log.OwnLinesContain(L" L04 NEWSFEED ## the news service cannot be reached (3, system code "))
        << log.NewText();
    EXPECT_TRUE(log.OwnLinesContain(L" L04 HTTPCOM: no connection to 127.0.0.1")) << log.NewText();
    EXPECT_FALSE(log.OwnLinesContain(L"ERROR")) << log.NewText();
}

TEST_F(NewsfeedJobTest, InvalidDatesAreSkippedAndLoggedAndOldZeroMayComeAgain)
{
    // The month of n2 has one digit, so its end date does not have the form the store accepts. The
    // valid messages before and after it must still be read.
    Answer(Message(L"n1") + Message(L"n2", L"", L"2026-1-31") + Message(L"n3"));
    {
        CNewsfeedStore store(Environment());
        NewsfeedItem item;
        const TestSupport::TraceLogWatch log;
        ASSERT_TRUE(store.FetchNews(item));
        EXPECT_STREQ(item.id.GetString(), L"n3");
        EXPECT_TRUE(log.Contains(L"ERROR ## NEWSFEED - invalid:")) << log.NewText();
        EXPECT_TRUE(log.Contains(L"2026-1-31")) << log.NewText();
        // The test fetches without the job, so it has to mark the message itself. This writes the
        // 1 for n3 that the second half relies on.
        ASSERT_TRUE(store.MarkShown(item));
    }
    SimpleXMLElement stored = Stored();
    // The invalid message is left out of "active" too, not just passed over when choosing.
    EXPECT_STREQ(Child(stored, L"active", L"n2").GetString(), L"<none>");

    // n3 shown (1), n1 recorded with 0: n1 may come again, n3 never.
    {
        SimpleXMLElement edited = Stored();
        // An entry in "old" blocks a message by its value, not by being there: 0 lets it come
        // again.
        edited.FindChild(L"old")->AddChild(L"n1", 0, true);
        ASSERT_TRUE(edited.SaveToFile(m_sandbox.Path(L"content\\newsfeed\\data.xml").c_str()));
    }
    lastCheck = kToday - kDay;
    CNewsfeedStore store(Environment());
    NewsfeedItem item;
    // n3 comes last but has 1 in "old", and n2 is invalid again. That leaves n1.
    ASSERT_TRUE(store.FetchNews(item));
    EXPECT_STREQ(item.id.GetString(), L"n1");
}

TEST_F(NewsfeedJobTest, DontPopupAndCommandMessages)
{
    // A do-not-pop-up message is stored and marked, and nothing is shown.
    Answer(Message(L"quiet", L"\t\t<dontpopup>1</dontpopup>\n"));
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_TRUE(shown.empty());
    SimpleXMLElement quiet = Stored();
    EXPECT_STREQ(Child(quiet, L"old", L"quiet").GetString(), L"1");
    EXPECT_STREQ(Child(quiet, L"newsfeed", L"id").GetString(), L"quiet");

    // A message with a command is shown but not kept for the dashboard.
    lastCheck = kToday - kDay;
    // Replaces the feed, so the quiet message is no longer in it. It must still be the stored one
    // afterwards, because a command message is marked in "old" but does not take its place.
    Answer(Message(L"scanner", L"\t\t<command>scan Regscrub</command>\n"));
    EXPECT_EQ(RunNewsfeedJob(Job()), 0u);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"scanner"}));
    SimpleXMLElement command = Stored();
    EXPECT_STREQ(Child(command, L"newsfeed", L"id").GetString(), L"quiet");
    EXPECT_STREQ(Child(command, L"old", L"scanner").GetString(), L"1");
}

TEST_F(NewsfeedJobTest, HostileIdsAndCommandsAreRefused)
{
    const struct
    {
        const wchar_t* message;
        // The id is cut down to what can name an element: "..\..\evil" becomes evil. From "</>"
        // nothing is left, so that message is dropped and "active" stays empty. The three refused
        // commands keep their entry here but are not shown.
        const wchar_t* active; // the element the id became, or null
    } cases[] = {
        {L"\t<item><id>..\\..\\evil</id><title>t</title><enddate>2026-12-31</enddate></item>\n", L"evil"},
        {L"\t<item><id>&lt;/&gt;</id><title>t</title><enddate>2026-12-31</enddate></item>\n", nullptr},
        {L"\t<item><id>run1</id><title>t</title><enddate>2026-12-31</enddate><command>run x</command></item>\n",
         L"run1"},
        {L"\t<item><id>scan2</id><title>t</title><enddate>2026-12-31</enddate>"
         L"<command>scan ..\\..\\x</command></item>\n",
         L"scan2"},
        {L"\t<item><id>scan3</id><title>t</title><enddate>2026-12-31</enddate>"
         L"<command>scan Reg\" /evil</command></item>\n",
         L"scan3"},
    };
    for (const auto& c : cases)
    {
        // Opens the daily gate again, as the run before has moved the mark to kToday.
        lastCheck = kToday - kDay;
        Answer(c.message);
        EXPECT_EQ(RunNewsfeedJob(Job()), 0u) << c.message;
        // The list is not cleared between the cases because it has to stay empty through all of
        // them.
        EXPECT_TRUE(shown.empty()) << c.message;
        SimpleXMLElement stored = Stored();
        // Neither element may exist: a refused message is not stored for the dashboard and not
        // marked as shown. The cases share one data.xml, so an entry from any of them would show
        // up here.
        EXPECT_STREQ(Child(stored, L"newsfeed").GetString(), L"<none>") << c.message;
        EXPECT_STREQ(Child(stored, L"old").GetString(), L"<none>") << c.message;
        SimpleXMLElement* active = stored.FindChild(L"active");
        // ASSERT, because the next line uses the pointer.
        ASSERT_NE(active, nullptr);
        // One entry and not a growing number: "active" holds the messages of the latest feed only.
        EXPECT_EQ(active->GetChildCount(), c.active ? 1u : 0u) << c.message;
        if (c.active)
        {
            EXPECT_STREQ(Child(stored, L"active", c.active).GetString(), L"1") << c.message;
        }
    }
}

TEST_F(NewsfeedJobTest, TheLinkGetsTheClientAndDataXmlMatchesItsGolden)
{
    // The second message is last in the feed and so the one fetched. The first is there to appear
    // in the golden file with its text and a link that already has a query.
    Answer(Message(L"linked", L"\t\t<text>Neu</text>\n\t\t<url>https://example.invalid/offer?a=1</url>\n") +
           Message(L"plain", L"\t\t<url>https://example.invalid/plain</url>\n"));
    {
        CNewsfeedStore store(Environment());
        NewsfeedItem item;
        ASSERT_TRUE(store.FetchNews(item));
        // A link without a query gets its first parameter after "?". The link below already has
        // one, so there "&" joins them.
        EXPECT_STREQ(item.link.GetString(),
                     L"https://example.invalid/plain?ClientId=0123456789abcdef0123456789abcdef&phash=PARTNER7");
        CString query(L"https://example.invalid/offer?a=1");
        ASSERT_TRUE(store.AppendClientId(query));
        EXPECT_STREQ(query.GetString(),
                     L"https://example.invalid/offer?a=1&ClientId=0123456789abcdef0123456789abcdef&phash=PARTNER7");
        // Marks the message before the file is compared, so the golden includes what MarkShown
        // writes.
        ASSERT_TRUE(store.MarkShown(item));
        EXPECT_TRUE(store.IsClientRequestComplete());
    }
    // Read as binary, so line ends and encoding are compared byte for byte.
    std::ifstream in(std::filesystem::path(m_sandbox.Path(L"content\\newsfeed\\data.xml")), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(MatchesGolden(L"tray\\newsfeed-data.xml", bytes));

    // The values are encoded: a partner text with a blank or "&" adds no parameter to the link.
    NewsfeedEnvironment environment = Environment();
    environment.tags = L"PART NER&x=1";
    CNewsfeedStore store(environment);
    CString query(L"https://example.invalid/offer");
    ASSERT_TRUE(store.AppendClientId(query));
    EXPECT_STREQ(query.GetString(),
                 L"https://example.invalid/offer?ClientId=0123456789abcdef0123456789abcdef&phash=PART%20NER%26x%3D1");
}

TEST_F(NewsfeedJobTest, AFreshInstallationWaitsForARestartOrADay)
{
    Answer(Message(L"n1"));
    const struct
    {
        LONGLONG installedAgo;
        ULONGLONG uptime;
        // The total over the cases so far, since Requests() is not reset: the first case adds
        // none, the other two one each.
        int requests;
    } cases[] = {
        {600, 3600, 0},       // installed 10 minutes ago, no restart since
        {600, 300, 1},        // installed 10 minutes ago, restarted since
        {kDay, 10 * kDay, 2}, // a whole day old
    };
    for (const auto& c : cases)
    {
        // Keeps the daily gate open, so only the installation gate decides.
        lastCheck = kToday - kDay;
        NewsfeedJob job = Job();
        job.installTime = [&c] { return kToday - c.installedAgo; };
        job.uptimeSeconds = [&c] { return c.uptime; };
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(RunNewsfeedJob(job), 0u);
        EXPECT_EQ(Requests(), c.requests) << c.installedAgo << " " << c.uptime;
        // The log line must appear exactly when the gate holds the job back, which is the case
        // that expects no request.
        EXPECT_EQ(log.OwnLinesContain(L"NEWSFEED: No check because of installdate"), c.requests == 0);
    }
    // A time server answering a year before 1900 gives 0: a negative age, no request.
    EXPECT_FALSE(NewsfeedMayAsk(0, kInstallTime, 3600));
}

TEST(NewsfeedJobClock, TheJobAsksTheTimeServersOfItsList)
{
    NtpResponder server(NtpReply::Good);
    // Has to be set before the clock is asked, so that the job talks to the responder on this
    // machine.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", server.Entry().c_str());
    const NewsfeedJob job = SystemNewsfeedJob([] { return HWND_MESSAGE; }, nullptr, nullptr);
    EXPECT_EQ(job.networkTime(), 951912000) << "the responder's receive time, 2000-03-01 12:00 UTC";
    EXPECT_EQ(server.Requests(), 1);

    // No answer: the local clock.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", L"127.0.0.1:9");
    // The local time is taken before and after the call, so the result is bounded without assuming
    // how long the attempt lasts.
    const __time64_t before = _time64(nullptr);
    const __time64_t now = job.networkTime();
    EXPECT_GE(now, before);
    EXPECT_LE(now, _time64(nullptr));
    // Removes the variable, which would otherwise stay set for later tests in this process.
    SetEnvironmentVariableW(L"ALTIVO_TIME_SERVERS", nullptr);
}
