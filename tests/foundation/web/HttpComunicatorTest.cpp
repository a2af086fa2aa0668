// The HTTP communicator against the local HTTPS server, through the Windows
// Internet API under Wine. Failures that a server cannot produce go through a
// transport that puts one fault in front of the real one.
#include "foundation/text/TextConversion.h"
#include "foundation/web/HeaderValue.h"
#include "foundation/web/HttpUrl.h"
#include "foundation/web/WinInetTransport.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "tests/foundation/TestBytes.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/SandboxFolder.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace
{
// What one request left behind. The URL is the one SendRequest wrote back, so after redirects it
// is the last address and not the one asked for.
struct Answer
{
    int state;
    DWORD errorCode;
    std::string bytes;
    std::wstring url;
};

// Sends one request and gathers its outcome. SendRequest gets a copy of the URL because it changes
// it, and an empty body goes as a null pointer with size 0. The two checks inside hold for each
// request made this way, failed ones included: the reported size matches the bytes, and the
// communicator is no longer busy.
Answer Request(CZoHTTPComunicator& http, const CString& url, INTERNET_PORT port, const std::string& body = {},
               const std::atomic<bool>* cancel = nullptr)
{
    std::string answer;
    DWORD size = 0;
    CString requested = url;
    http.SendRequest(&answer, &size, requested, body.empty() ? nullptr : body.data(),
                     static_cast<LONGLONG>(body.size()), port, cancel);
    EXPECT_EQ(size, answer.size());
    EXPECT_FALSE(http.IsBusy());
    return {http.GetState(), http.GetErrorCode(), answer, W(requested)};
}

// A free port on 127.0.0.1 that nothing listens on.
INTERNET_PORT ClosedPort()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The zeroed address leaves the port at 0, which lets the system choose a free one in bind.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    int length = sizeof(address);
    // Reads back the port that bind chose, in network byte order.
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket never listened, and closing it gives the port back, so a connection to it finds
    // no listener.
    closesocket(s);
    return ntohs(address.sin_port);
}

// The real transport with one fault put in front of it, and a record of
// where it was asked to go.
class FaultyTransport : public WinInetTransport
{
  public:
    // Each value names the one step that is changed; the other steps run in the real transport.
    enum class Fault
    {
        None,
        Offline,
        SessionRefused,
        ConnectionCheckOnly, // records the check and refuses it: nothing goes out
        Connect,
        OpenRequest,
        Read,
        CloseRequest,
        Throw,
        ShortTimeouts,
    };
    explicit FaultyTransport(Fault fault) : m_fault(fault) {}

    DWORD OpenSession(const wchar_t* agent) override
    {
        return m_fault == Fault::SessionRefused ? ERROR_INTERNET_INTERNAL_ERROR : WinInetTransport::OpenSession(agent);
    }
    bool IsSystemConnected() override
    {
        if (m_fault != Fault::Offline)
            return WinInetTransport::IsSystemConnected();
        // The communicator reports this code as its error, so the fault has to set the last error
        // as the system call would.
        SetLastError(ERROR_NOT_CONNECTED);
        return false;
    }
    void SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs) override
    {
        // Replaces the communicator's own limits with one second each, so a test against a silent
        // server ends soon.
        if (m_fault == Fault::ShortTimeouts)
            WinInetTransport::SetTimeouts(1000, 1000, 1000);
        else
            WinInetTransport::SetTimeouts(connectMs, sendMs, receiveMs);
    }
    bool CheckConnection(const std::wstring& url) override
    {
        // Stored before the fault is applied, so the URL is known even when the check is refused.
        checkedUrl = url;
        return m_fault != Fault::ConnectionCheckOnly && WinInetTransport::CheckConnection(url);
    }
    DWORD Connect(const std::wstring& server, INTERNET_PORT port) override
    {
        return m_fault == Fault::Connect ? ERROR_INTERNET_CANNOT_CONNECT : WinInetTransport::Connect(server, port);
    }
    DWORD OpenRequest(const wchar_t* verb, const std::wstring& objectPath, const std::wstring& referrer) override
    {
        // Path and referrer are kept as the communicator passed them, before the Windows API can
        // alter them.
        openedPath = objectPath;
        openedReferrer = referrer;
        if (m_fault == Fault::OpenRequest)
            return ERROR_INTERNET_INVALID_URL;
        return WinInetTransport::OpenRequest(verb, objectPath, referrer);
    }
    DWORD Read(char* buffer, DWORD size, DWORD& read) override
    {
        // Counts before any fault, so failed reads are included.
        ++reads;
        if (m_fault == Fault::Throw)
            throw std::runtime_error("transport failure");
        if (m_fault == Fault::Read)
        {
            read = 0;
            return ERROR_INTERNET_TIMEOUT;
        }
        return WinInetTransport::Read(buffer, size, read);
    }
    DWORD CloseRequest() override
    {
        // The real request is closed in any case, so the handle is released even when an error is
        // reported in place of the true result.
        const DWORD error = WinInetTransport::CloseRequest();
        return m_fault == Fault::CloseRequest ? ERROR_INTERNET_INCORRECT_HANDLE_STATE : error;
    }

    std::wstring checkedUrl;
    std::wstring openedPath;
    std::wstring openedReferrer;
    int reads = 0;

  private:
    Fault m_fault;
};

// Collects the progress values and can stop a request from inside the callback. That ties the
// cancellation to a point in the transfer instead of to timing. Both pointers are null unless a
// test sets them.
struct ProgressLog
{
    std::vector<double> values;
    std::atomic<bool>* cancelOnData = nullptr;
    CZoHTTPComunicator* abortDuringUpload = nullptr;

    // The callback is a plain function with a context pointer, so self must be the ProgressLog
    // that was registered along with it.
    static void Record(double value, void* self)
    {
        auto* log = static_cast<ProgressLog*>(self);
        log->values.push_back(value);
        // Reading the answer starts at 0.0 and ends at 100.0, so a value strictly between them
        // means that part of the data has arrived.
        if (log->cancelOnData && value > 0.0 && value < 100.0)
            *log->cancelOnData = true;
        // Upload values are fractions of the body, and 1.0 is the last block. Anything below it
        // leaves blocks still to send.
        if (log->abortDuringUpload && value > 0.0 && value < 1.0)
            log->abortDuringUpload->Abort();
    }
};

class HttpComunicatorTest : public WebServerTest
{
  protected:
    // Each test gets a fresh communicator, but within one test the headers and callbacks set on it
    // stay for the later requests.
    CZoHTTPComunicator http;
};
} // namespace

TEST_F(HttpComunicatorTest, GetPostAndDeleteCarryTheHeaders)
{
    // The address says http, yet the HTTPS server answers it, because the scheme is rewritten
    // before the request goes out.
    const Answer get = Request(http, L"http://127.0.0.1/hello", port);
    EXPECT_EQ(get.state, 0);
    EXPECT_EQ(get.bytes, "hello");

    // A size of -1 sends the whole text. The server echoes the verb, content type, accepted types,
    // agent and body, each on its own line.
    const CString post = http.PostText(WebTest::Url(L"/echo"), L"Gr\u00fc\u00dfe", -1, port, true);
    // The answer comes back one character per byte.
    EXPECT_EQ(W(post), W(BytesToAnsiChars("POST\ntext/plain; charset=utf-8\n*/*\nZoHTTPComunicator\n"
                                          "Gr\xc3\xbc\xc3\x9f"
                                          "e")));

    http.SetHeaders(L"text/xml; charset=utf-8", L"", L"Probe/1.0");
    // A body of exactly "DELETE" turns into the verb: the echo shows no body after the headers.
    const Answer deleted = Request(http, WebTest::Url(L"/echo"), port, "DELETE");
    EXPECT_EQ(deleted.bytes, "DELETE\ntext/xml; charset=utf-8\n*/*\nProbe/1.0\n");

    // Only the first bodySize bytes go; a size of 0 makes the request a GET.
    EXPECT_EQ(W(http.PostText(WebTest::Url(L"/echo"), L"abcdef", 3, port, false)),
              L"POST\ntext/xml; charset=utf-8\n*/*\nProbe/1.0\nabc");
    EXPECT_EQ(W(http.PostText(WebTest::Url(L"/echo"), L"abcdef", 0, port, false)).substr(0, 4), L"GET\n");
}

// The header texts are the callers' and the URL may be a service's: none of their control characters
// ends a header line or the request line, so nothing of them becomes a header of its own.
TEST_F(HttpComunicatorTest, ControlCharactersNeverReachAHeaderOrTheRequestLine)
{
    auto transport = std::make_unique<FaultyTransport>(FaultyTransport::Fault::None);
    // The communicator takes ownership of the transport, so this reference is valid only as long
    // as the client lives.
    FaultyTransport& seen = *transport;
    CZoHTTPComunicator client(std::move(transport));
    // Carriage return, line feed, other control characters and the Unicode line separator are
    // dropped, and the text around them closes up.
    client.SetHeaders(L"text/x\r\nX-A: 1", L"a/b\nHost: evil.invalid", L"Agent\rX-C: 3\x01\x7f\x85\u2028!");
    const Answer answer = Request(client, WebTest::Url(L"/echo?q=1\r\nX-D:4"), port);
    EXPECT_EQ(answer.state, 0);
    EXPECT_EQ(answer.bytes, "GET\ntext/xX-A: 1\na/bHost: evil.invalid\nAgentX-C: 3!\n");
    // The request path keeps the characters in escaped form as %0D%0A, while the referrer, being a
    // header value, loses them.
    EXPECT_EQ(seen.openedPath, L"/echo?q=1%0D%0AX-D:4");
    EXPECT_EQ(seen.openedReferrer, L"https://127.0.0.1/echo?q=1X-D:4");

    // The range 80 to 9F is removed along with the lower controls and 7F. A0 lies just past it and
    // stays, as do letters and signs beyond ASCII.
    const struct
    {
        const wchar_t* text;
        const wchar_t* value;
    } values[] = {
        {L"Plain/1.0 (Windows NT 6.1)", L"Plain/1.0 (Windows NT 6.1)"},
        {L"\tTab\x1f\x7f", L"Tab"},
        {L"C1\x80\x9f\xa0kept", L"C1\xa0kept"},
        {L"\u00fcber\u2028\u2029\u20ac", L"\u00fcber\u20ac"},
        {L"", L""},
    };
    for (const auto& v : values)
        EXPECT_EQ(HeaderValue(v.text), v.value) << W(v.text);
}

TEST_F(HttpComunicatorTest, UploadsInBlocksWithProgress)
{
    ProgressLog progress;
    // Starts at a value that no progress step gives, so the check at the end proves that the
    // communicator wrote to it.
    double target = -1.0;
    http.SetProgressCallback(&ProgressLog::Record, &progress);
    http.SetProgressTarget(&target);
    // 150000 bytes go as blocks of 64000, 64000 and 22000, giving about 0.427, 0.853 and 1.0.
    const std::string body = PatternBytes(150000);
    const Answer answer = Request(http, WebTest::Url(L"/echo"), port, body);
    // Must stop the test on failure: an answer shorter than the body would make the subtraction
    // below wrap around and substr throw.
    ASSERT_EQ(answer.state, 0);
    // The echo puts its header lines first, so only the tail is compared with the body.
    EXPECT_EQ(answer.bytes.substr(answer.bytes.size() - body.size()), body);

    // Three blocks of at most 64000 bytes, 1.0 once more after the request is
    // ended, 0.0 before the answer is read, and 100.0 at the end.
    ASSERT_GE(progress.values.size(), 6u);
    EXPECT_NEAR(progress.values[0], 64000.0 / 150000, 1e-9);
    EXPECT_NEAR(progress.values[1], 128000.0 / 150000, 1e-9);
    EXPECT_EQ(progress.values[2], 1.0);
    EXPECT_EQ(progress.values[3], 1.0);
    EXPECT_EQ(progress.values[4], 0.0);
    EXPECT_EQ(progress.values.back(), 100.0);
    EXPECT_EQ(target, 0.0);
}

TEST_F(HttpComunicatorTest, AnswersOfKnownAndUnknownLength)
{
    const Answer big = Request(http, WebTest::Url(L"/big/100000"), port);
    EXPECT_EQ(big.state, 0);
    EXPECT_EQ(big.bytes, PatternBytes(100000));

    // Read until ten reads in a row bring nothing.
    const Answer open = Request(http, WebTest::Url(L"/nolength"), port);
    EXPECT_EQ(open.state, 0);
    EXPECT_EQ(open.bytes, PatternBytes(20000));
}

TEST_F(HttpComunicatorTest, RedirectsGoToHttpsAndLoopsEnd)
{
    // Relative targets, absolute ones and those from a content location are followed. The
    // "httpself" case points to the http form of its own address, which becomes the same https
    // address again, so only the redirect limit ends it. The counted loop starts at 0 and stops at
    // 10, which shows that ten redirects are followed before state 6.
    const struct
    {
        const wchar_t* path;
        int state;
        const wchar_t* finalUrl;
        const char* answer;
        const wchar_t* logLine;
    } cases[] = {
        {L"/redirect/abs", 0, L"https://127.0.0.1/hello", "hello", nullptr},
        {L"/redirect/rel", 0, L"https://127.0.0.1/hello", "hello", nullptr},
        {L"/redirect/contentloc", 0, L"https://127.0.0.1/hello?from=cl", "hello", nullptr},
        {L"/redirect/httpself", 6, L"https://127.0.0.1/redirect/httpself", "",
         L"HTTPCOM: Security Error Redir problem https://127.0.0.1/redirect/httpself"},
        // A Location equal to the URL is dropped, leaving no URL to follow.
        {L"/redirect/self", 2, L"", "", L"HTTPCOM: empty URL"},
        {L"/redirect/loop/0", 6, L"https://127.0.0.1/redirect/loop/10", "",
         L"HTTPCOM: Security Error Redir problem https://127.0.0.1/redirect/loop/10"},
    };
    for (const auto& c : cases)
    {
        // Made anew before each request, so a line from an earlier case cannot satisfy this one.
        const TestSupport::TraceLogWatch log;
        const Answer answer = Request(http, WebTest::Url(c.path), port);
        EXPECT_EQ(answer.state, c.state) << c.path;
        EXPECT_EQ(answer.url, c.finalUrl) << c.path;
        EXPECT_EQ(answer.bytes, c.answer) << c.path;
        if (c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << log.NewText();
        }
    }
}

TEST_F(HttpComunicatorTest, ErrorStatusIsReadButNeverDeliveredAsAnAnswer)
{
    const TestSupport::TraceLogWatch log;
    const Answer answer = Request(http, WebTest::Url(L"/status/404"), port);
    // For an HTTP error both the state and the error code are the status number itself.
    EXPECT_EQ(answer.state, 404);
    EXPECT_EQ(answer.errorCode, 404u);
    // SendRequest still hands over the body of the error page. PostText and DownloadToFile,
    // checked below, turn the same kind of answer into an empty text and a failure.
    EXPECT_EQ(answer.bytes, "status 404");
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Error HTTP Status 404"));

    EXPECT_TRUE(http.PostText(WebTest::Url(L"/status/500"), L"x", -1, port, true).IsEmpty());
    EXPECT_EQ(http.GetState(), 500);

    TestSupport::SandboxFolder sandbox;
    const std::wstring kept = sandbox.Path(L"kept.txt");
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the download starts.
    std::ofstream(std::filesystem::path(kept)) << "old";
    CString target = kept.c_str();
    EXPECT_FALSE(http.DownloadToFile(WebTest::Url(L"/status/404"), target, nullptr, port));
    // The existing file must survive a failed download, so a target may only be replaced once the
    // answer is known to be good.
    EXPECT_EQ(ReadFileBytes(kept), "old");
    EXPECT_EQ(TestSupport::EntriesOf(sandbox.Path()).size(), 1u) << "no temporary file is left";
}

TEST_F(HttpComunicatorTest, BadUrlsAndUnreachableServers)
{
    // An empty URL, one without a scheme and one without a server all end in state 2. A null log
    // line means that the case checks only the state.
    const struct
    {
        const wchar_t* url;
        const wchar_t* logLine;
    } bad[] = {{L"", L"HTTPCOM: empty URL"}, {L"host/a", L"HTTPCOM: inncorrect URL host/a"}, {L"https:///a", nullptr}};
    for (const auto& c : bad)
    {
        const TestSupport::TraceLogWatch log;
        EXPECT_EQ(Request(http, c.url, port).state, 2) << W(c.url);
        if (c.logLine)
        {
            EXPECT_TRUE(log.Contains(c.logLine)) << log.NewText();
        }
    }

    const TestSupport::TraceLogWatch log;
    const Answer refused = Request(http, WebTest::Url(L"/hello"), ClosedPort());
    EXPECT_EQ(refused.state, 3);
    // A server out of reach is a condition outside the program: a warning, not an error.
    EXPECT_TRUE(log.Contains(L" L04 HTTPCOM: no connection to 127.0.0.1 (system code ")) << log.NewText();

    // A connection closed without a status line is no answer.
    const Answer hungUp = Request(http, WebTest::Url(L"/hangup"), port);
    EXPECT_EQ(hungUp.state, 3);
    // Only a code other than 0 is asked for, since the exact one depends on the platform.
    EXPECT_NE(hungUp.errorCode, 0u);
}

TEST_F(HttpComunicatorTest, TimeOutWhenTheServerNeverAnswers)
{
    // Only the time limits differ from the real transport; connecting and sending run as usual.
    CZoHTTPComunicator impatient(std::make_unique<FaultyTransport>(FaultyTransport::Fault::ShortTimeouts));
    const TestSupport::TraceLogWatch log;
    const Answer answer = Request(impatient, WebTest::Url(L"/silent"), port);
    EXPECT_EQ(answer.state, 3);
    // Windows reports the time-out; Wine reports the connection it gave up.
    EXPECT_TRUE(answer.errorCode == ERROR_INTERNET_TIMEOUT || answer.errorCode == ERROR_INTERNET_CONNECTION_ABORTED)
        << answer.errorCode;
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Error SendRequest")) << log.NewText();
}

TEST_F(HttpComunicatorTest, CancelledReadsAndUploadsReportCancelled)
{
    std::atomic<bool> cancel{false};
    ProgressLog progress;
    // The callback sets the flag at the first partial value, so the request is cancelled while the
    // answer is still coming in.
    progress.cancelOnData = &cancel;
    http.SetProgressCallback(&ProgressLog::Record, &progress);
    const TestSupport::TraceLogWatch log;
    const Answer read = Request(http, WebTest::Url(L"/drip"), port, {}, &cancel);
    EXPECT_EQ(read.state, CZoHTTPComunicator::kStateCancelled);
    EXPECT_EQ(read.errorCode, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    // Bytes that had arrived before the cancellation are not handed over.
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Request cancelled"));

    ProgressLog upload;
    // The first block gives 64000 / 200000 = 0.32, which makes the callback call Abort in the
    // middle of the upload.
    upload.abortDuringUpload = &http;
    http.SetProgressCallback(&ProgressLog::Record, &upload);
    const Answer aborted = Request(http, WebTest::Url(L"/echo"), port, PatternBytes(200000));
    EXPECT_EQ(aborted.state, CZoHTTPComunicator::kStateCancelled);
    EXPECT_EQ(upload.values.size(), 1u); // one block went before the abort was seen

    CString target;
    // The cancel flag is still set from the first request, so this download fails and names no
    // target file.
    EXPECT_FALSE(http.DownloadToFile(WebTest::Url(L"/drip"), target, &cancel, port));
    EXPECT_TRUE(target.IsEmpty());
}

TEST_F(HttpComunicatorTest, DownloadsNameTheFileAfterTheUrl)
{
    CString target;
    // With an empty target, the file goes to the temporary folder under the name found in the URL,
    // and the full path is written back to target.
    ASSERT_TRUE(http.DownloadToFile(WebTest::Url(L"/files/report.txt?x=1"), target, nullptr, port));
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW already ends with a backslash, so the expected path has two in a row before the
    // name.
    EXPECT_EQ(W(target), std::wstring(temp) + L"\\report.txt");
    // The server answers with the path it was asked for: the query is sent although the file name
    // leaves it out.
    EXPECT_EQ(ReadFileBytes(W(target)), "file /files/report.txt?x=1");
    // This file lies outside any sandbox folder, so the test has to remove it itself.
    DeleteFileW(target.GetString());

    TestSupport::SandboxFolder sandbox;
    // A target that is already set is used as it stands, and the name in the URL plays no part.
    CString chosen = sandbox.Path(L"chosen.bin").c_str();
    ASSERT_TRUE(http.DownloadToFile(WebTest::Url(L"/big/70000"), chosen, nullptr, port));
    EXPECT_EQ(ReadFileBytes(W(chosen)), PatternBytes(70000));

    // A URL that names no file is not downloaded anywhere.
    CString none;
    EXPECT_FALSE(http.DownloadToFile(WebTest::Url(L"/files/"), none, nullptr, port));
}

TEST(HttpUrl, RewritingAndNames)
{
    EXPECT_EQ(HttpUrl::ForceHttps(L"http://host/a", L""), L"https://host/a");
    // A path alone takes its server from the second argument; a full URL needs none.
    EXPECT_EQ(HttpUrl::ForceHttps(L"/b", L"host"), L"https://host/b");
    // Only the scheme at the start is rewritten, not an address inside the query.
    EXPECT_EQ(HttpUrl::ForceHttps(L"https://host/?r=http://x", L""), L"https://host/?r=http://x");
    std::wstring server;
    EXPECT_TRUE(HttpUrl::ServerOf(L"https://host:8443/a", server));
    // The port counts as part of the server text.
    EXPECT_EQ(server, L"host:8443");
    EXPECT_TRUE(HttpUrl::ServerOf(L"https://host?q", server));
    EXPECT_EQ(server, L"host");
    // An empty scheme is refused.
    EXPECT_FALSE(HttpUrl::ServerOf(L"://host/a", server));
    EXPECT_EQ(HttpUrl::GetObjectPath(L"https://host/a/b?c", L"host"), L"/a/b?c");
    // Extra slashes before the server are skipped, and the path is whatever follows the server,
    // here without a leading slash.
    EXPECT_EQ(HttpUrl::GetObjectPath(L"https:////host?c", L"host"), L"?c");

    // The query and fragment are cut off before the last separator is looked for, otherwise
    // "a?b/c.txt" would give c.txt. Backslashes separate as well, so parent steps cannot enter the
    // name, and ".." itself gives no name.
    const std::pair<const wchar_t*, const wchar_t*> names[] = {
        {L"https://h/d/setup.exe?v=2#top", L"setup.exe"},
        {L"https://h/d/..\\..\\evil.txt", L"evil.txt"},
        {L"https://h/..", L""},
        {L"https://h/d/", L""},
        {L"https://h/a?b/c.txt", L"a"},
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(HttpUrl::DownloadFileName(url), name) << url;
}

TEST(HttpComunicatorSeam, PortsAndServersAsTheyGoOut)
{
    // A port given as an argument is put after the server, and the checked address is cut to the
    // root: port 8443 turns /a into :8443/. Port 0 leaves the URL as it is, with any port it
    // already names.
    const struct
    {
        const wchar_t* url;
        INTERNET_PORT port;
        const wchar_t* checked;
    } cases[] = {
        {L"https://127.0.0.1/a", 0, L"https://127.0.0.1/a"},
        {L"https://127.0.0.1/a", 8443, L"https://127.0.0.1:8443/"},
        {L"https://127.0.0.1:8443/a", 0, L"https://127.0.0.1:8443/a"},
    };
    for (const auto& c : cases)
    {
        auto transport = std::make_unique<FaultyTransport>(FaultyTransport::Fault::ConnectionCheckOnly);
        FaultyTransport& seen = *transport;
        CZoHTTPComunicator http(std::move(transport));
        // The refused check ends the request in state 3, before any connection is opened.
        EXPECT_EQ(Request(http, c.url, c.port).state, 3);
        EXPECT_EQ(seen.checkedUrl, c.checked);
    }
}

TEST_F(HttpComunicatorTest, PlatformFailuresGiveTheirStates)
{
    using Fault = FaultyTransport::Fault;
    // Most faults keep the system error in the error code. A failed read is the exception: there
    // the state is the system error, 12002, and the error code stays 0.
    const struct
    {
        Fault fault;
        int state;
        DWORD errorCode;
        const wchar_t* logLine;
    } cases[] = {
        {Fault::Offline, 1, ERROR_NOT_CONNECTED, L"HTTPCOM: Error GetConnectedState 2250"},
        {Fault::SessionRefused, 3, ERROR_INTERNET_INTERNAL_ERROR, L"HTTPCOM: Error OpenSession 12004"},
        {Fault::Connect, 3, ERROR_INTERNET_CANNOT_CONNECT, L"HTTPCOM: Error GetHttpConnection"},
        {Fault::OpenRequest, 3, ERROR_INTERNET_INVALID_URL, L"HTTPCOM: Error OpenRequest"},
        {Fault::Read, ERROR_INTERNET_TIMEOUT, 0, L"HTTPCOM: Error read content 12002"},
        {Fault::CloseRequest, 4, ERROR_INTERNET_INCORRECT_HANDLE_STATE, L"HTTPCOM: Exception 12019"},
        {Fault::Throw, 5, 0, L"HTTPCOM: Exception SendRequest"},
    };
    for (const auto& c : cases)
    {
        auto transport = std::make_unique<FaultyTransport>(c.fault);
        // Stays valid after the move because the communicator, which then owns the transport,
        // lives to the end of this round.
        FaultyTransport& seen = *transport;
        CZoHTTPComunicator http(std::move(transport));
        const TestSupport::TraceLogWatch log;
        const Answer answer = Request(http, WebTest::Url(L"/hello"), port);
        EXPECT_EQ(answer.state, c.state) << static_cast<int>(c.fault);
        // No error code is defined for a thrown exception, so the 0 in that row is not compared.
        if (c.fault != Fault::Throw)
        {
            EXPECT_EQ(answer.errorCode, c.errorCode) << static_cast<int>(c.fault);
        }
        // The close comes after the answer has been read, so only this fault may leave bytes
        // behind.
        EXPECT_TRUE(answer.bytes.empty() || c.fault == Fault::CloseRequest) << static_cast<int>(c.fault);
        EXPECT_TRUE(log.Contains(c.logLine)) << log.NewText();
        if (c.fault == Fault::Read)
        {
            // A failed read is retried like an empty one, and the request gives up once the limit
            // of reads in a row is reached.
            EXPECT_EQ(seen.reads, CZoHTTPComunicator::kEmptyReadLimit);
        }
    }
}
