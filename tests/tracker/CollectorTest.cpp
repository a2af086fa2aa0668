// The trackers with the real HTTPS sender against the local test server's
// collector: what arrives, consent (absent, refused, withdrawn by another
// process with the program folder read-only), requests whose parameters no
// value can change, and an end that does not wait long for a collector that
// never answers.
#include "tests/foundation/WebTestServer.h"
#include "tests/tracker/TrackerTestSupport.h"

#include "foundation/identity/UsageConsent.h"
#include "foundation/paths/InstallConfig.h"
#include "foundation/web/WinInetTransport.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "platform/Handles.h"
#include "tracker/classic/ClassicTracker.h"
#include "tracker/kpi/KpiTracker.h"
#include "tracker/ua/UaTracker.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace tracker;

namespace
{
// The system's own transport, whose connection state the test switches.
struct ConnectionSwitch
{
    // Atomic, because the test changes it while the tracker's worker reads it. It starts offline.
    std::atomic<bool> connected{false};
    // Counted at the start of a check, before its time is recorded, so a test that sees the count
    // may not find the time in the lists yet.
    std::atomic<int> checks{0};
    // When each check found no connection.
    std::mutex lock;
    // Entry i here and entry i of afterOffline belong together: their difference is the pause
    // after a failed check. This list is at most one entry longer, while the next check is still
    // to come.
    std::vector<std::chrono::steady_clock::time_point> offline;
    // Of every check: the next after one that found no connection.
    std::vector<std::chrono::steady_clock::time_point> afterOffline;
};

class SwitchedTransport final : public WinInetTransport
{
  public:
    // The state is shared because the transport disappears inside a sender, while the test goes on
    // switching and reading it.
    explicit SwitchedTransport(std::shared_ptr<ConnectionSwitch> state) : m_state(std::move(state)) {}
    bool IsSystemConnected() override
    {
        ++m_state->checks;
        // The switch can take the connection away but not pretend one: when it is on, the system's
        // own answer decides.
        const bool connected = m_state->connected && WinInetTransport::IsSystemConnected();
        std::lock_guard<std::mutex> guard(m_state->lock);
        const auto now = std::chrono::steady_clock::now();
        // Must come before the push below, or a failed check would be paired with itself. Two
        // failed checks at t1 and t2 and a good one at t3 leave offline = t1, t2 and afterOffline
        // = t2, t3. After that both lists are equally long and later good checks add nothing.
        if (m_state->afterOffline.size() < m_state->offline.size())
            m_state->afterOffline.push_back(now);
        if (!connected)
            m_state->offline.push_back(now);
        return connected;
    }

  private:
    std::shared_ptr<ConnectionSwitch> m_state;
};

// Holds every request until the test opens it, so hits queue up behind the first.
class Gate
{
  public:
    // Counts the arrival before it waits, so the test can tell that a request is being held. If
    // the gate is not opened within the hang guard the request goes on anyway, and a failed test
    // still comes to its end.
    void Pass()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        ++m_arrivals;
        m_changed.notify_all();
        (void)m_changed.wait_for(hold, TestSupport::kHangGuard, [this] { return m_open; });
    }
    // The gate stays open: the requests waiting now pass, and later ones find the condition
    // already true.
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    int Arrivals()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_arrivals;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrivals = 0;
};

// The real HTTPS sender behind a gate. The wait comes before the inner call, so a held request has
// not reached the collector, yet for the tracker it is already under way and past its consent
// check.
class GatedSender final : public IHitSender
{
  public:
    explicit GatedSender(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)), m_inner(MakeHttpsHitSender()) {}
    bool Send(const std::wstring& url, const std::wstring& userAgent) override
    {
        m_gate->Pass();
        return m_inner->Send(url, userAgent);
    }
    PostResult Post(const std::wstring& url, const std::wstring& body, const std::wstring& userAgent) override
    {
        m_gate->Pass();
        return m_inner->Post(url, body, userAgent);
    }

  private:
    std::shared_ptr<Gate> m_gate;
    std::unique_ptr<IHitSender> m_inner;
};

enum class Kind
{
    Classic,
    Ua,
    Kpi
};

const char* NameOf(Kind kind)
{
    return kind == Kind::Classic ? "classic" : kind == Kind::Ua ? "UA" : "KPI";
}

// The caller holds the tracker by its base class, so the tests can run the same steps on each
// kind. Destroying it through that pointer needs the base's virtual destructor, because the end of
// a tracker is part of what is tested.
std::unique_ptr<TrackerBase> MakeTracker(Kind kind, TrackerEnvironment environment)
{
    if (kind == Kind::Classic)
        return std::make_unique<ClassicTracker>(std::move(environment));
    if (kind == Kind::Ua)
        return std::make_unique<UaTracker>(std::move(environment));
    return std::make_unique<KpiTracker>(std::move(environment));
}

// A line feed at the end adds no empty line and an empty text gives no lines, so the size of the
// result is the number of requests: "a\nb\n" gives two.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

using ParameterList = std::vector<std::pair<std::string, std::string>>;

// Takes two digits for a byte, so "4f6b" becomes "Ok"; a single digit left at the end is dropped.
// The bytes are UTF-8 and are not converted further.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::strtol(hex.substr(at, 2).c_str(), nullptr, 16));
    return bytes;
}

// A request as the test server's standard decoder read it (query, then body): names and values in
// UTF-8. A request that is not well-formed UTF-8 has the one parameter "!" with the decoder's error.
ParameterList ParsedLine(const std::string& line)
{
    ParameterList parameters;
    // A hex digit is never "!", so this mark cannot be mistaken for an ordinary parameter.
    if (!line.empty() && line[0] == '!')
        return {{"!", line.substr(1)}};
    std::istringstream stream(line);
    for (std::string part; std::getline(stream, part, '&');)
    {
        // Names and values are in hex, so "&" and "=" can only be separators here, whatever the
        // decoded texts contain. "76=31" becomes the name "v" with the value "1".
        const size_t equals = part.find('=');
        parameters.emplace_back(FromHex(part.substr(0, equals)), FromHex(part.substr(equals + 1)));
    }
    return parameters;
}

// The system's own unescaping of an ASCII text, as a cookie's reader takes a value out of it.
std::string SystemUnescaped(const std::string& text)
{
    // Widens byte by byte, which is right for ASCII alone. A cookie value qualifies, as its other
    // characters are still escaped.
    std::wstring wide(text.begin(), text.end());
    if (FAILED(UrlUnescapeW(wide.data(), nullptr, nullptr, URL_UNESCAPE_INPLACE)))
        return "(not unescaped)";
    // Unescaping in place shortens the text but not the string object, so the result is read up to
    // its new terminator.
    return Utf8(wide.c_str());
}

// Keeps duplicates, so a parameter sent twice makes the list differ from the expected one.
std::vector<std::string> SortedNames(const ParameterList& parameters)
{
    std::vector<std::string> names;
    for (const auto& parameter : parameters)
        names.push_back(parameter.first);
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the first match. The text "(none)" tells a parameter that is missing from one that is
// present and empty.
std::string ValueOf(const ParameterList& parameters, const std::string& name)
{
    for (const auto& parameter : parameters)
        if (parameter.first == name)
            return parameter.second;
    return "(none)";
}

class CollectorTest : public WebServerTest
{
  protected:
    // Every tracker's collector under the tag, consent as the lines of [install] say.
    std::string AllCollectors(const TrackerTest::Sandbox& own, const std::wstring& tag,
                              const std::string& consent) const
    {
        // The consent lines are placed inside [install] as they are, so they must be empty or end
        // with a line break. The classic address gets its "?" here because that tracker appends
        // its parameters directly to it.
        const std::string collector = "https://127.0.0.1:" + std::to_string(port) + "/collect/" + Utf8(tag);
        return "[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=" + collector + "\r\n[install]\r\n" + consent +
               "GAURL=" + collector +
               "?\r\nGAID=UA-1\r\nProductName=Altivo\r\nUserContentPath=" + Utf8(own.DataFolder()) +
               "\r\n[web]\r\nPIWIKURL=" + collector + "\r\n";
    }
    // For the classic tracker alone. The path brings its own "?", so a test can also name a route
    // that does not collect.
    std::string CollectorConfig(const std::wstring& path) const
    {
        return "[install]\r\ntracking=1\r\nGAURL=https://127.0.0.1:" + std::to_string(port) + Utf8(path) +
               "\r\nGAID=UA-1\r\nProductName=Altivo\r\nUserContentPath=" + Utf8(sandbox.DataFolder()) + "\r\n";
    }
    TrackerEnvironment RealEnvironment() const
    {
        // The sandbox's environment with the recording sender replaced by the real one, so
        // sandbox.sent stays empty in these tests and the server has to be asked.
        TrackerEnvironment environment = sandbox.Environment();
        environment.makeSender = [] { return MakeHttpsHitSender(); };
        return environment;
    }
    // What the collector decoded of each request kept under the tag, in arrival order.
    std::vector<ParameterList> Parsed(const std::wstring& tag) const
    {
        // Uses the route that returns the decoded form; the plain route returns the request as it
        // was sent, with its escapes.
        std::vector<ParameterList> requests;
        for (const std::string& line : Lines(Collected(tag, L"/collected-parsed/")))
            requests.push_back(ParsedLine(line));
        return requests;
    }
    // What the collector kept under the tag, one request a line.
    std::string Collected(const std::wstring& tag, const wchar_t* route = L"/collected/") const
    {
        // Asks with a client of its own, independent of the tracker under test, so it can be
        // called while that tracker is still sending.
        CZoHTTPComunicator client;
        CString url(WebTest::Url((route + tag).c_str()));
        std::string answer;
        DWORD size = 0;
        client.SendRequest(&answer, &size, url, nullptr, 0, port);
        return answer;
    }
    // A tag of its own for every use, also within one millisecond.
    static std::wstring Tag()
    {
        static std::atomic<int> s_count{0};
        // The process id and the tick count separate test runs that use the same server, and the
        // counter separates uses within one run. A request of another case can therefore not be
        // taken for one of this case.
        return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
               std::to_wstring(++s_count);
    }

    TrackerTest::Sandbox sandbox;
};
} // namespace

TEST_F(CollectorTest, HitsArriveUntilAnotherProcessStoresAnOptOut)
{
    const std::wstring tag = Tag();
    sandbox.WriteConfig(CollectorConfig(L"/collect/" + tag + L"?"));
    auto tracker = std::make_unique<ClassicTracker>(RealEnvironment());
    tracker->TrackEvent(L"Clicks", L"Btn ok", L"x", L"3", L"", 0);
    // The event must be seen arriving before consent is withdrawn, or the missing page at the end
    // would prove nothing.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return Collected(tag).find("CLICKS*BTN%20OK*X") != std::string::npos; }));
    const std::string before = Collected(tag);
    EXPECT_NE(before.find("utmwv=5.4.3&utms="), std::string::npos);

    // Written straight to the file, as another process would do it; the running tracker is not
    // told.
    ASSERT_TRUE(WriteIniString(L"install", L"tracking", L"0", sandbox.ConfigPath().c_str()));
    tracker->TrackPage(L"AfterOptOut");
    tracker.reset();
    // Read after the tracker has ended, so the final drain cannot deliver the page later.
    EXPECT_EQ(Collected(tag).find("AfterOptOut"), std::string::npos);
}

TEST_F(CollectorTest, TheEndDoesNotWaitLongForASilentCollector)
{
    sandbox.WriteConfig(CollectorConfig(L"/silent?"));
    auto tracker = std::make_unique<ClassicTracker>(RealEnvironment());
    // Each request waits a second for its answer and the end drains for five: without those
    // limits the end would wait out the system's time-outs of half a minute for each of these.
    for (int page = 0; page < 50; ++page)
        tracker->TrackPage(L"Unanswered");
    const auto start = std::chrono::steady_clock::now();
    tracker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, TestSupport::kHangGuard);
}

TEST_F(CollectorTest, UaPostsAndKpiRequestsArrive)
{
    const std::wstring tag = Tag();
    // Both trackers report under one tag. The KPI address already has a query, so that tracker has
    // to continue it with "&" instead of starting a second one.
    const std::string collector = "https://127.0.0.1:" + std::to_string(port) + "/collect/" + Utf8(tag);
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=" + collector +
                        "\r\n[install]\r\ntracking=1\r\n"
                        "ProductName=Altivo\r\n[web]\r\nPIWIKURL=" +
                        collector + "?kind=kpi\r\n");
    {
        UaTracker ua(RealEnvironment());
        KpiTracker kpi(RealEnvironment());
        ua.TrackEvent(L"Clicks", L"Btn ok", L"", L"", L"", 0);
        kpi.TrackEvent(L"Clicks", L"Btn ok", L"", L"", L"", 0);
        // Waits for both trackers, as they send on their own and in no fixed order.
        ASSERT_TRUE(TestSupport::WaitFor([&] {
            const std::string lines = Collected(tag);
            return lines.find("\tv=1&tid=UA-9") != std::string::npos && lines.find("e_c=Clicks") != std::string::npos;
        }));
    }
    const std::string lines = Collected(tag);
    // The server writes the query, a tab and then the body. This therefore also checks that the UA
    // tracker puts z into the address and its other parameters into the posted body.
    EXPECT_NE(lines.find("z=5000\tv=1&tid=UA-9&aip=1&ds="), std::string::npos) << lines;
    EXPECT_NE(lines.find("&t=event&ec=Clicks&ea=Btn%20ok"), std::string::npos) << lines;
    EXPECT_NE(lines.find("kind=kpi&send_image=0&rec=1&apiv=1&idsite=1&ua="), std::string::npos) << lines;
    EXPECT_NE(lines.find("&e_c=Clicks&e_a=Btn%20ok&e_n=&e_v="), std::string::npos) << lines;
}

TEST_F(CollectorTest, UaKeepsItsHitsWhileOfflineAndSendsThemAfter)
{
    const std::wstring tag = Tag();
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9\r\nURL=https://127.0.0.1:" + std::to_string(port) + "/collect/" +
                        Utf8(tag) + "\r\n[install]\r\ntracking=1\r\nProductName=Altivo\r\n");
    const auto connection = std::make_shared<ConnectionSwitch>();
    TrackerEnvironment environment = RealEnvironment();
    // Long enough for the gaps between checks to stand out clearly from the time a check itself
    // takes.
    environment.offlineWaitMs = 1000;
    // The factory keeps its own reference to the switch, so the transport and the test work on the
    // same state.
    environment.makeSender = [connection] {
        return MakeHttpsHitSender(std::make_unique<SwitchedTransport>(connection));
    };
    UaTracker tracker(std::move(environment));
    tracker.TrackStart();
    // One failed check has to happen first, so that the page below is tracked while the tracker
    // knows it is offline.
    ASSERT_TRUE(TestSupport::WaitFor([&] { return connection->checks >= 1; }));
    tracker.TrackPage(L"Kept");
    // Neither the start nor the page may have arrived yet.
    EXPECT_EQ(Collected(tag), "");
    connection->connected = true;
    ASSERT_TRUE(TestSupport::WaitFor([&] {
        const std::string lines = Collected(tag);
        return lines.find("dp=%2FKept") != std::string::npos;
    }));
    {
        // One attempt, then the wait (however slow the machine, a gap is the wait at least; a tenth is spared for
        // the clocks' steps).
        std::lock_guard<std::mutex> guard(connection->lock);
        // Without this an empty list would pass the loop below without a single comparison.
        ASSERT_FALSE(connection->afterOffline.empty());
        // Compares each failed check with the one after it; 900 ms is the wait of 1000 ms less the
        // spared tenth.
        for (size_t i = 0; i < connection->afterOffline.size(); ++i)
            EXPECT_GE(connection->afterOffline[i] - connection->offline[i], std::chrono::milliseconds(900))
                << "check " << i + 1 << " came before the wait";
    }
    const std::string lines = Collected(tag);
    // The start was tracked offline too and must not be lost. The line feed in the searched text
    // shows that sc=start ends the request.
    EXPECT_NE(lines.find("&t=pageview&dp=%2FAltivo&sc=start\n"), std::string::npos) << lines;
}

// Consent in install.cfg is required, and the user's stored choice can only take it away. A text
// that is neither yes nor no in its expected form counts as a refusal in either place. The user's
// choice may be missing, the one in the file may not.
TEST_F(CollectorTest, NoTrackerSendsWithoutConsent)
{
    const struct
    {
        const char* name;
        std::string consent;
        const wchar_t* userChoice; // stored for the user; null: none
        bool sends;
    } cases[] = {
        {"consent absent", "", nullptr, false},
        {"consent refused", "tracking=0\r\n", nullptr, false},
        {"consent unreadable", "tracking=yes\r\n", nullptr, false},
        {"consent withdrawn by the user", "tracking=1\r\n", L"0", false},
        {"the user's store unreadable", "tracking=1\r\n", L"yes", false},
        {"consent given", "tracking=1\r\n", nullptr, true},
        {"consent given, and by the user too", "tracking=1\r\n", L"1", true},
    };
    for (const auto& c : cases)
    {
        for (const Kind kind : {Kind::Classic, Kind::Ua, Kind::Kpi})
        {
            TrackerTest::Sandbox own;
            // A tag for each case and kind, so that requests of one tracker cannot make another
            // seem to send.
            const std::wstring tag = Tag();
            own.WriteConfig(AllCollectors(own, tag, c.consent));
            if (c.userChoice)
            {
                // Placed where the trackers look for the user's choice, in the 32-bit view of the
                // registry.
                ASSERT_TRUE(own.registry.SetString(L"Statbeacon", L"Consent", c.userChoice, REG_SZ, KEY_WOW64_32KEY));
            }
            TrackerEnvironment environment = own.Environment();
            environment.makeSender = [] { return MakeHttpsHitSender(); };
            {
                const auto tracker = MakeTracker(kind, std::move(environment));
                tracker->TrackStart();
                tracker->TrackPage(L"Report");
                tracker->TrackEvent(L"Clicks", L"Ok", L"", L"1", L"", 0);
            }
            // The end of the tracker sent or dropped everything it held.
            EXPECT_EQ(!Collected(tag).empty(), c.sends) << c.name << ", " << NameOf(kind) << ": " << Collected(tag);
        }
    }
}

// The opt-out cannot be written to install.cfg here, so it has to reach the other tracker through
// the user's store. One tracker is held in the middle of a request with more hits queued, a second
// one withdraws consent, and then the first may go on.
TEST_F(CollectorTest, AWithdrawalWithTheProgramFolderReadOnlyStopsEveryTrackerAndDropsItsQueuedHits)
{
    for (const Kind kind : {Kind::Classic, Kind::Ua, Kind::Kpi})
    {
        TrackerTest::Sandbox own;
        const std::wstring tag = Tag();
        own.WriteConfig(AllCollectors(own, tag, "tracking=1\r\n"));
        // As a standard user meets the program folder: install.cfg reads but cannot be written. Wine lets
        // its elevated process write a read-only file, so a handle that shares reading only stands guard.
        ASSERT_TRUE(SetFileAttributesW(own.ConfigPath().c_str(), FILE_ATTRIBUTE_READONLY));
        // Sharing for reading alone makes any attempt to open the file for writing fail while this
        // handle is open.
        const UniqueFileHandle guard(CreateFileW(own.ConfigPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(guard);
        // Makes sure the protection works; if the file could be written, the test would pass by
        // the ordinary way through install.cfg.
        ASSERT_FALSE(WriteIniString(L"install", L"Probe", L"1", own.ConfigPath().c_str()))
            << "install.cfg must not be writable here";
        const auto gate = std::make_shared<Gate>();
        TrackerEnvironment running = own.Environment();
        running.makeSender = [gate] { return std::make_unique<GatedSender>(gate); };
        {
            // The tray's tracker: its first request waits at the gate while more hits queue behind it.
            const auto tray = MakeTracker(kind, std::move(running));
            tray->TrackPage(L"First");
            // The first request must be at the gate before the others are tracked, so that exactly
            // one is under way at the withdrawal.
            ASSERT_TRUE(TestSupport::WaitFor([&] { return gate->Arrivals() >= 1; })) << NameOf(kind);
            tray->TrackPage(L"Queued");
            tray->TrackEvent(L"Queued", L"Ok", L"", L"1", L"", 0);
            {
                // The unelevated program's tracker, on the same user's store.
                const auto program = MakeTracker(kind, own.Environment());
                program->SetEnabled(false);
                EXPECT_FALSE(program->IsEnabled()) << NameOf(kind);
            }
            // The choice is stored for the user although the file refused it. This is read before
            // the gate opens, so the tray's tracker finds the withdrawal already in place.
            EXPECT_EQ(UsageConsent::Read(own.registry.Root(), own.registry.Below(L"Statbeacon")),
                      UsageConsent::Choice::Withdrawn)
                << NameOf(kind);
            // Opened after the withdrawal: the held request goes out, and the worker then meets
            // the queued hits with consent already gone.
            gate->Open();
            tray->TrackPage(L"After");
        }
        const std::vector<std::string> lines = Lines(Collected(tag));
        // The held request had left the queue and may arrive. Two lines would mean that a queued
        // or later hit was sent in spite of the withdrawal, none that the held request was lost.
        EXPECT_EQ(lines.size(), 1u) << NameOf(kind) << ": only the request under way when it was withdrawn";
        for (const std::string& line : lines)
        {
            EXPECT_EQ(line.find("Queued"), std::string::npos) << NameOf(kind) << ": " << line;
            EXPECT_EQ(line.find("After"), std::string::npos) << NameOf(kind) << ": " << line;
        }
        EXPECT_EQ(ReadIniInt(L"install", L"tracking", -1, own.ConfigPath().c_str()), 1) << "the file stayed as it was";
        // Windows does not delete a read-only file, so the attribute is taken off before the
        // sandbox ends. The guard handle is declared after the sandbox and is closed before it.
        ASSERT_TRUE(SetFileAttributesW(own.ConfigPath().c_str(), FILE_ATTRIBUTE_NORMAL));
    }
}

// Tries to bring in parameters through event values and configuration texts, then compares the
// full list of names the server decoded. An added, missing or doubled parameter makes the lists
// differ, even one nobody thought of.
TEST_F(CollectorTest, NoEventValueOrConfigurationTextChangesTheParametersOfARequest)
{
    // The UA collector's query carries its cache breaker z, the body the rest.
    const std::vector<std::string> uaNames = {"aip", "cd", "cid", "cm",  "cn",  "cs", "ds", "ea",
                                              "ec",  "sr", "t",   "tid", "uid", "ul", "v",  "z"};
    const std::vector<std::string> kpiNames = {"_rck", "_rcn", "apiv", "e_a", "e_c",        "e_n", "e_v", "idsite",
                                               "lang", "rand", "rec",  "ua",  "send_image", "uid", "url"};
    // A value counts as far as its leading digits: "5&uid=INJECTED" is sent as 5 and "12abc" as
    // 12. A negative number or a text has no such digits and gives no value.
    const struct
    {
        const char* name;
        const wchar_t* value;
        bool asText; // TrackEventText, which takes any value
        std::string install;
        const char* sent; // the value sent; empty: none (UA leaves ev out, KPI sends e_v empty)
    } cases[] = {
        {"a value with more parameters", L"5&uid=INJECTED&t=transaction", false, "", "5"},
        {"a value naming the site", L"7&idsite=999&rec=0", false, "", "7"},
        {"a negative value", L"-3", false, "", ""},
        {"a text value", L"abc&t=item&e_v=9", true, "", ""},
        {"configuration texts with separators", L"12abc", false,
         "ProductTrackingName=Suite & Co=1\r\nPHASH=partner 42&x\r\nKPISource=mail&rec=0\r\nlanguage=de&t=x\r\n", "12"},
    };
    for (const auto& c : cases)
    {
        TrackerTest::Sandbox own;
        const std::wstring tag = Tag();
        const std::string collector = "https://127.0.0.1:" + std::to_string(port) + "/collect/" + Utf8(tag);
        // The property id and the site name carry separators in all cases, so they are tested
        // along with the event values. The two trackers get different endings of the tag and can
        // be read separately.
        own.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9&cid=1\r\nURL=" + collector +
                        "-ua\r\n[install]\r\ntracking=1\r\n" + c.install + "[web]\r\nPIWIKURL=" + collector +
                        "-kpi\r\nPIWIKSITE=altivo.test&idsite=2\r\n");
        TrackerEnvironment environment = own.Environment();
        environment.makeSender = [] { return MakeHttpsHitSender(); };
        {
            // Both trackers get a copy of the environment, and with it the same factory for
            // senders.
            UaTracker ua(environment);
            KpiTracker kpi(environment);
            for (TrackerBase* tracker : {static_cast<TrackerBase*>(&ua), static_cast<TrackerBase*>(&kpi)})
            {
                // The two calls differ in what they accept: the text form is the one that takes
                // "abc" as a value, and it has no argument for sending once.
                if (c.asText)
                    tracker->TrackEventText(L"Clicks", L"Ok", L"", c.value, L"");
                else
                    tracker->TrackEvent(L"Clicks", L"Ok", L"", c.value, L"", 0);
            }
        }
        ParameterList uaEvent;
        // The UA tracker sends a start besides the event, so the event is picked out by its kind.
        for (const ParameterList& parameters : Parsed(tag + L"-ua"))
        {
            if (ValueOf(parameters, "t") == "event")
                uaEvent = parameters;
        }
        // A copy for each case, so that ev or el added for one row does not carry over to the
        // next.
        std::vector<std::string> expected = uaNames;
        if (*c.sent)
            expected.push_back("ev");
        if (c.asText)
            expected.push_back("el"); // its empty label is "unknown"
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedNames(uaEvent), expected) << c.name;
        EXPECT_EQ(ValueOf(uaEvent, "ev"), *c.sent ? c.sent : "(none)") << c.name;
        // The "&" of the configured id is still inside the value, so no parameter named cid came
        // from it; the name list above has the genuine one.
        EXPECT_EQ(ValueOf(uaEvent, "tid"), "UA-9&cid=1") << c.name;

        const std::vector<ParameterList> kpiRequests = Parsed(tag + L"-kpi");
        // The KPI tracker sends the event alone, with no start before it. The check also protects
        // the access to the first element below.
        ASSERT_EQ(kpiRequests.size(), 1u) << c.name;
        const ParameterList& kpiEvent = kpiRequests[0];
        expected = kpiNames;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedNames(kpiEvent), expected) << c.name;
        // An empty expected value asks for e_v to be present and empty; a missing one would read
        // "(none)".
        EXPECT_EQ(ValueOf(kpiEvent, "e_v"), c.sent) << c.name;
        // Still 1, although the site name and one of the event values try to set another number.
        EXPECT_EQ(ValueOf(kpiEvent, "idsite"), "1") << c.name;
        EXPECT_EQ(ValueOf(kpiEvent, "rec"), "1") << c.name;
        EXPECT_EQ(ValueOf(kpiEvent, "url"), "altivo.test&idsite=2") << c.name;
        if (!c.install.empty())
        {
            EXPECT_EQ(ValueOf(uaEvent, "cd"), "Suite & Co=1") << c.name;
            EXPECT_EQ(ValueOf(uaEvent, "cs"), "partner 42&x") << c.name;
            // The product name with its separators, the version and the opening bracket must begin
            // the text; what follows depends on the machine and is not compared.
            EXPECT_EQ(ValueOf(kpiEvent, "ua").rfind("Suite & Co=1/1.2.3 (", 0), 0u) << ValueOf(kpiEvent, "ua");
            EXPECT_EQ(ValueOf(kpiEvent, "_rcn"), "partner 42&x") << c.name;
            EXPECT_EQ(ValueOf(kpiEvent, "_rck"), "mail&rec=0") << c.name;
        }
    }
}

// A product name is the caller's text and goes into the User-Agent header: no control character of it
// may end that line, add a header, replace the host or announce a body.
TEST_F(CollectorTest, AProductNameNeverAddsOrReplacesAHeader)
{
    const struct
    {
        const wchar_t* product;
        const char* agentStart; // what the User-Agent header begins with
        // Empty where the text aims at a header that a request may have anyway. A forged Host is
        // then found by the count and the value below.
        const char* injected;   // the header name the text tries to add or replace
    } cases[] = {
        {L"Prod\r\nX-Injected: crlf", "ProdX-Injected: crlf/", "x-injected"},
        {L"P\r\nHost: evil.invalid", "PHost: evil.invalid/", ""},
        {L"P\r\nContent-Length: 3", "PContent-Length: 3/", ""},
        {L"Lone\nLf: 1", "LoneLf: 1/", "lf"},
        {L"Lone\rCr: 1", "LoneCr: 1/", "cr"},
        {L"Tab\tand\x01\x7f\x85\u2028end", "Tabandend/", ""},
    };
    for (const auto& c : cases)
    {
        for (const Kind kind : {Kind::Classic, Kind::Ua})
        {
            TrackerTest::Sandbox own;
            const std::wstring tag = Tag();
            own.WriteConfig(AllCollectors(own, tag, "tracking=1\r\n"));
            TrackerEnvironment environment = own.Environment();
            environment.makeSender = [] { return MakeHttpsHitSender(); };
            {
                const auto tracker = MakeTracker(kind, std::move(environment));
                // Set before the first hit, so the start sent ahead of the page already carries
                // this name, and all requests can be held to the same beginning.
                tracker->SetProduct(c.product);
                tracker->TrackPage(L"Headers");
            }
            const std::string where = std::string(NameOf(kind)) + ", " + c.agentStart;
            // This route gives a line for each request, with its headers separated by tabs.
            const std::vector<std::string> requests = Lines(Collected(tag, L"/collected-headers/"));
            EXPECT_FALSE(requests.empty()) << where << ": every request arrives";
            for (const std::string& request : requests)
            {
                int hosts = 0;
                int agents = 0;
                std::istringstream headers(request);
                for (std::string header; std::getline(headers, header, '\t');)
                {
                    const size_t colon = header.find(": ");
                    std::string name = header.substr(0, colon);
                    // A part without ": " is taken as a name with no value. Without the test, npos
                    // + 2 would wrap round to 1 and return a piece of the name.
                    const std::string value = colon == std::string::npos ? "" : header.substr(colon + 2);
                    // Header names do not depend on case, so they are compared in lower case. The
                    // unsigned parameter matters, as tolower is undefined for negative values.
                    std::transform(name.begin(), name.end(), name.begin(),
                                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                    EXPECT_NE(name, c.injected) << where << ": " << request;
                    if (name == "host")
                    {
                        ++hosts;
                        EXPECT_EQ(value, "127.0.0.1:" + std::to_string(port)) << where;
                    }
                    if (name == "user-agent")
                    {
                        ++agents;
                        // The name's remaining text must stand at the very start of the header,
                        // with the slash right after it: the characters were dropped and the rest
                        // was kept in one line.
                        EXPECT_EQ(value.rfind(c.agentStart, 0), 0u) << where << ": " << value;
                    }
                }
                // Exactly one, so a second Host fails as much as a missing one.
                EXPECT_EQ(hosts, 1) << where << ": " << request;
                EXPECT_EQ(agents, 1) << where << ": " << request;
            }
        }
    }
}

// Texts of callers and of install.cfg with the marks of a query ("&", "=", "#", "%", "+"), of the classic
// collector's own bracketed and cookie texts, a line feed, and letters beyond Latin-1 and beyond the BMP:
// the collector's standard decoder gives back each of them exactly, as one parameter of its own.
TEST_F(CollectorTest, EveryTextArrivesWholeAsOneParameterWhateverItHolds)
{
    const std::wstring category = L"Clicks & Co=1#x";
    // Each mark shows a different mistake: "%41" would come back as "A" and "+" as a space if they
    // were sent without escaping.
    const std::wstring action = L"line\nfeed \u20ac%41+";
    // The last letter lies beyond the BMP and takes two wchar_t units on Windows, so it is lost if
    // the units are encoded one at a time.
    const std::wstring label = L"\u65e5\u672c \U0001F600";
    const std::wstring page = L"Report \u00fc/?#&";
    const std::wstring orderId = L"ord&ti=EVIL#1";
    const std::wstring itemCode = L"SKU&in=x#\u20ac";
    const std::wstring itemName = L"Pro \u65e5\u672c";
    const std::string property = "UA-1&utmac=EVIL#x";
    // Built to look like the end of one cookie and the start of the next, since the classic
    // tracker puts this code inside its cookie text.
    const std::string partner = "P&7|utmccn=(x);+__utmz=1#";
    const std::string language = "de&utmul=x #1";

    const std::wstring tag = Tag();
    const std::string collector = "https://127.0.0.1:" + std::to_string(port) + "/collect/" + Utf8(tag);
    // The three trackers share one configuration; the endings -ua, -classic and -kpi keep their
    // requests apart.
    sandbox.WriteConfig("[UA]\r\nEnabled=1\r\nId=UA-9&cid=1#\r\nURL=" + collector +
                        "-ua\r\n[install]\r\ntracking=1\r\n" + "GAURL=" + collector + "-classic?\r\nGAID=" + property +
                        "\r\nPHASH=" + partner + "\r\nLanguage=" + language +
                        "\r\nProductName=Altivo\r\nUserContentPath=" + Utf8(sandbox.DataFolder()) +
                        "\r\n[web]\r\nPIWIKURL=" + collector + "-kpi\r\n");
    {
        ClassicTracker classic(RealEnvironment());
        UaTracker ua(RealEnvironment());
        KpiTracker kpi(RealEnvironment());
        for (TrackerBase* tracker :
             {static_cast<TrackerBase*>(&classic), static_cast<TrackerBase*>(&ua), static_cast<TrackerBase*>(&kpi)})
        {
            tracker->TrackEvent(category.c_str(), action.c_str(), label.c_str(), L"3", L"", 0);
            tracker->TrackPage(page.c_str());
            tracker->TrackTransaction(itemName.c_str(), itemCode.c_str(), 9.5, orderId.c_str(), 2);
        }
        // These are the marks with a meaning inside the brackets of utme; a second event tests
        // them apart from the texts above.
        classic.TrackEvent(L"a*b)c!d'e", L"Ok", L"", L"1", L"", 0);
    }

    const auto expectWellFormed = [](const ParameterList& request, const char* kind) {
        std::vector<std::string> names = SortedNames(request);
        // In a sorted list equal names are neighbours, so one pass finds a parameter sent twice.
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << kind << ": a parameter twice";
        EXPECT_EQ(ValueOf(request, "!"), "(none)") << kind << ": " << ValueOf(request, "!");
    };

    // A list of the names that are allowed, not of those required, because the kinds of hit carry
    // different ones.
    const std::vector<std::string> classicNames = {"aip",    "utmac",  "utmcc",  "utmcs",  "utmdt",  "utme",   "utmhn",
                                                   "utmipc", "utmipn", "utmipr", "utmiqt", "utmiva", "utmn",   "utmp",
                                                   "utmr",   "utmsr",  "utms",   "utmt",   "utmtid", "utmtsp", "utmtst",
                                                   "utmtto", "utmttx", "utmul",  "utmwv"};
    const std::vector<ParameterList> classicRequests = Parsed(tag + L"-classic");
    for (const ParameterList& request : classicRequests)
    {
        expectWellFormed(request, "classic");
        for (const auto& parameter : request)
            EXPECT_NE(std::find(classicNames.begin(), classicNames.end(), parameter.first), classicNames.end())
                << "classic: " << parameter.first;
        EXPECT_EQ(ValueOf(request, "utmac"), property);
        EXPECT_EQ(ValueOf(request, "utmul"), language);
        // The cookie keeps its form; the partner code inside it is a value of its own, encoded once more.
        const std::string cookie = ValueOf(request, "utmcc");
        EXPECT_EQ(cookie.rfind("__utma=", 0), 0u) << cookie;
        const std::string campaignEnd = ")|utmccn=(partners)|utmcmd=(unknown)";
        const size_t source = cookie.find("utmcsr=(");
        const size_t sourceEnd = cookie.find(campaignEnd, source);
        // Covers both searches: if "utmcsr=(" is missing, the second one starts at npos and finds
        // nothing either.
        ASSERT_NE(sourceEnd, std::string::npos) << cookie;
        // The first end found must also be the end of the cookie, so the code did not bring a
        // closing text of its own.
        EXPECT_EQ(sourceEnd + campaignEnd.size(), cookie.size()) << cookie;
        // "utmcsr=(" has 8 characters, so the code lies between source + 8 and sourceEnd. The
        // server's decoder has removed one layer of escapes; this removes the second and must give
        // back the configured code.
        EXPECT_EQ(SystemUnescaped(cookie.substr(source + 8, sourceEnd - source - 8)), partner) << cookie;
    }
    // Finds a request by the beginning of one parameter and returns a copy. When there is none it
    // reports that and returns an empty list, so the comparisons after it read "(none)" and fail
    // too, but do not crash.
    const auto classicWith = [&](const char* name, const std::string& start) {
        for (const ParameterList& request : classicRequests)
            if (ValueOf(request, name).rfind(start, 0) == 0)
                return request;
        ADD_FAILURE() << "no classic request with " << name << "=" << start;
        return ParameterList();
    };
    // The event's texts upper-cased, as the protocol sends them, and its marks "'", ")", "*", "!" escaped.
    EXPECT_EQ(ValueOf(classicWith("utme", "5(CLICKS"), "utme"),
              Utf8(L"5(CLICKS & CO=1#X*LINE\nFEED \u20ac%41+*\u65e5\u672c \U0001F600)(3)"));
    // The marks become '2 for "*", '1 for ")", '3 for "!" and '0 for "'", so a*b)c!d'e arrives as
    // A'2B'1C'3D'0E. The stars left over are the separators between category, action and label.
    EXPECT_EQ(ValueOf(classicWith("utme", "5(A"), "utme"), "5(A'2B'1C'3D'0E*OK*)(1)");
    // The partner code is escaped by the same rule inside the variable: its ")" becomes '1, while
    // "(" and "|" stay as they are.
    EXPECT_EQ(ValueOf(classicWith("utme", "8("), "utme"), "8(1!PHASH)9(1!P&7|UTMCCN=(X'1;+__UTMZ=1#)11(1!2)");
    EXPECT_EQ(ValueOf(classicWith("utmp", "Report"), "utmp"), Utf8(page));
    const ParameterList transaction = classicWith("utmt", "tran");
    EXPECT_EQ(ValueOf(transaction, "utmtid"), Utf8(orderId));
    EXPECT_EQ(ValueOf(transaction, "utmtst"), partner);
    const ParameterList item = classicWith("utmt", "item");
    EXPECT_EQ(ValueOf(item, "utmtid"), Utf8(orderId));
    EXPECT_EQ(ValueOf(item, "utmipc"), Utf8(itemCode));
    EXPECT_EQ(ValueOf(item, "utmipn"), Utf8(itemName));
    EXPECT_EQ(ValueOf(item, "utmiva"), language);

    std::map<std::string, ParameterList> uaByKind;
    for (const ParameterList& request : Parsed(tag + L"-ua"))
    {
        expectWellFormed(request, "UA");
        EXPECT_EQ(ValueOf(request, "tid"), "UA-9&cid=1#");
        EXPECT_EQ(ValueOf(request, "cs"), partner);
        EXPECT_EQ(ValueOf(request, "ul"), language);
        // The key is the kind followed by the page path. An event has no dp and is found under
        // "event(none)"; the tracked page keeps a key different from that of the start.
        uaByKind[ValueOf(request, "t") + ValueOf(request, "dp")] = request;
    }
    // The lookups add an empty list for a key that is missing, which then fails its comparison.
    // References into a map stay valid through such additions, so uaEvent can be used further on.
    const ParameterList& uaEvent = uaByKind["event(none)"];
    EXPECT_EQ(ValueOf(uaEvent, "ec"), Utf8(category));
    EXPECT_EQ(ValueOf(uaEvent, "ea"), Utf8(action));
    EXPECT_EQ(ValueOf(uaEvent, "el"), Utf8(label));
    EXPECT_EQ(ValueOf(uaByKind["pageview/" + Utf8(page)], "t"), "pageview") << "the page view arrived";
    EXPECT_EQ(ValueOf(uaByKind["transaction/Altivo"], "ti"), Utf8(orderId));
    EXPECT_EQ(ValueOf(uaByKind["item/Altivo"], "ti"), Utf8(orderId));
    // The UA item carries the item code under "in", not the item name.
    EXPECT_EQ(ValueOf(uaByKind["item/Altivo"], "in"), Utf8(itemCode));

    const std::vector<ParameterList> kpiRequests = Parsed(tag + L"-kpi");
    ASSERT_FALSE(kpiRequests.empty());
    for (const ParameterList& request : kpiRequests)
    {
        expectWellFormed(request, "KPI");
        EXPECT_EQ(ValueOf(request, "_rcn"), partner);
    }
    // The page and the sale are not events and have no e_c, so the first request with one is the
    // event.
    const auto kpiEvent = std::find_if(kpiRequests.begin(), kpiRequests.end(), [](const ParameterList& request) {
        return ValueOf(request, "e_c") != "(none)";
    });
    ASSERT_NE(kpiEvent, kpiRequests.end());
    EXPECT_EQ(ValueOf(*kpiEvent, "e_c"), Utf8(category));
    EXPECT_EQ(ValueOf(*kpiEvent, "e_a"), Utf8(action));
    EXPECT_EQ(ValueOf(*kpiEvent, "e_n"), Utf8(label));
}
