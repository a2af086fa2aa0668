// Plain text and byte requests, the streamed upload and its cancel, against
// the local HTTPS server; redirects before an upload, answers a server
// cannot give and a cancel from another thread through a scripted transport.
#include "foundation/text/TextConversion.h"
#include "foundation/web/WinInetTransport.h"
#include "foundation/web/ZoSimpleXMLHTTPComunicator.h"
#include "platform/Handles.h"
#include "tests/foundation/TestBytes.h"
#include "tests/foundation/WebTestServer.h"
#include "tests/support/TraceLogWatch.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{
constexpr char kEchoHead[] = "POST\ntext/plain; charset=utf-8\n*/*\nZoHTTPComunicator\n";

// The real transport, with the sizes of the blocks written.
class RecordingTransport : public WinInetTransport
{
  public:
    DWORD Write(const char* data, DWORD size) override
    {
        writes.push_back(size);
        return WinInetTransport::Write(data, size);
    }
    std::vector<DWORD> writes;
};

// Progress values, and the communicator cancelled at the chosen one.
struct ProgressLog
{
    std::vector<double> values;
    CZoHTTPComunicator* http = nullptr;
    size_t cancelAt = SIZE_MAX; // index of the value that cancels

    static void Record(double value, void* self)
    {
        auto* log = static_cast<ProgressLog*>(self);
        log->values.push_back(value);
        if (log->http && log->values.size() == log->cancelAt + 1)
            log->http->Abort();
    }
};

// A server of our own making: what each path redirects to, an answer of any
// claimed length, a write that fails, writes that take their time.
class ScriptedTransport : public IHttpTransport
{
  public:
    DWORD OpenSession(const wchar_t*) override
    {
        m_session = true;
        return 0;
    }
    bool HasSession() const override { return m_session; }
    bool IsSystemConnected() override { return true; }
    void SetTimeouts(DWORD, DWORD, DWORD) override {}
    void CloseSession() override { m_session = false; }
    bool CheckConnection(const std::wstring&) override { return true; }
    DWORD Connect(const std::wstring& server, INTERNET_PORT) override
    {
        servers.push_back(server);
        return 0;
    }
    DWORD OpenRequest(const wchar_t*, const std::wstring& objectPath, const std::wstring& referrer) override
    {
        m_path = objectPath;
        m_sent = false;
        urls.push_back(referrer);
        return 0;
    }
    DWORD AddHeaders(const std::wstring&) override { return 0; }
    DWORD BeginSend(DWORD) override { return 0; }
    DWORD Write(const char*, DWORD size) override
    {
        if (writes.size() == failingWrite)
            return ERROR_INTERNET_CONNECTION_RESET;
        writes.push_back(size);
        ++written;
        if (writeGate)
            (void)WaitForSingleObject(writeGate, TestSupport::kHangGuardMs);
        return 0;
    }
    DWORD EndSend() override { return Send(); }
    DWORD Send() override
    {
        m_sent = true;
        m_answered = false;
        return 0;
    }
    DWORD QueryStatus(DWORD& status) override
    {
        const auto redirect = redirects.find(m_path);
        status = m_sent ? HTTP_STATUS_OK : redirect != redirects.end() ? HTTP_STATUS_REDIRECT : 0;
        return status ? 0 : ERROR_HTTP_HEADER_NOT_FOUND;
    }
    std::wstring QueryHeader(HttpHeader header) override
    {
        const auto redirect = redirects.find(m_path);
        return header == HttpHeader::Location && redirect != redirects.end() ? redirect->second : std::wstring();
    }
    DWORD QueryContentLength() override { return claimedLength; }
    DWORD Read(char* buffer, DWORD size, DWORD& read) override
    {
        ++reads;
        read = m_answered ? 0 : static_cast<DWORD>(std::min<size_t>(size, answer.size()));
        memcpy(buffer, answer.data(), read);
        m_answered = true;
        return 0;
    }
    DWORD CloseRequest() override { return 0; }
    DWORD CloseConnection() override { return 0; }

    std::map<std::wstring, std::wstring> redirects; // object path: Location of its 302
    std::vector<std::wstring> servers;
    std::vector<std::wstring> urls;
    std::vector<DWORD> writes;
    std::atomic<int> written{0};
    size_t failingWrite = SIZE_MAX;
    // When set, each write stands until it is signalled.
    HANDLE writeGate = nullptr;
    DWORD claimedLength = 0;
    std::string answer = "tiny";
    int reads = 0;

  private:
    bool m_session = false;
    bool m_sent = false;
    bool m_answered = false;
    std::wstring m_path;
};

class HttpUploadTest : public WebServerTest
{
};
} // namespace

TEST_F(HttpUploadTest, TextAndByteRequests)
{
    CZoHTTPComunicator http;
    EXPECT_EQ(W(http.GetText(WebTest::Url(L"/hello"), port)), L"hello");
    EXPECT_EQ(W(http.DeleteText(WebTest::Url(L"/echo"), port)).substr(0, 7), L"DELETE\n");

    const std::string body("a\0b", 3);
    EXPECT_EQ(http.PostBytes(WebTest::Url(L"/echo"), body.data(), 3, port), kEchoHead + body);
    const struct
    {
        LONGLONG size;
        std::string answer;
    } sizes[] = {
        {-1, kEchoHead + std::string("abcdef")},
        {3, kEchoHead + std::string("abc")},
        // Never beyond the string.
        {100, kEchoHead + std::string("abcdef")},
        {0, "GET\ntext/plain; charset=utf-8\n*/*\nZoHTTPComunicator\n"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(http.PostByteString(WebTest::Url(L"/echo"), "abcdef", c.size, port), c.answer) << c.size;

    // A failure gives nothing; the state says why.
    EXPECT_TRUE(http.GetText(WebTest::Url(L"/status/404"), port).IsEmpty());
    EXPECT_EQ(http.GetState(), 404);
    EXPECT_TRUE(http.PostBytes(WebTest::Url(L"/status/500"), "x", 1, port).empty());
    EXPECT_EQ(http.GetState(), 500);
    EXPECT_TRUE(http.GetText(L"host/a", port).IsEmpty());
    EXPECT_EQ(http.GetState(), CZoHTTPComunicator::kStateBadUrl);
}

TEST_F(HttpUploadTest, XmlDocumentsByGetAndNeverNull)
{
    CZoSimpleXMLHTTPComunicator http;
    const auto answer = http.GetXML(WebTest::Url(L"/xml"), port);
    ASSERT_NE(answer->FindChild(L"text"), nullptr);
    EXPECT_EQ(answer->FindChild(L"text")->GetValue(), L"gr\u00fc\u00dfe");
    EXPECT_EQ(answer->FindChild(L"got")->GetValueInt(), 0);

    const auto failed = http.GetXML(WebTest::Url(L"/status/500"), port);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->GetName(), L"SimpleXMLElement");
    EXPECT_EQ(failed->GetChildCount(), 0u);
    EXPECT_TRUE(failed->GetValue().IsEmpty());
}

TEST_F(HttpUploadTest, UploadGoesInBlocksWithProgressAndBusyToTheEnd)
{
    auto transport = std::make_unique<RecordingTransport>();
    RecordingTransport& recorded = *transport;
    CZoHTTPComunicator http(std::move(transport));
    ProgressLog progress;
    double target = -1.0;
    http.SetProgressCallback(&ProgressLog::Record, &progress);
    http.SetProgressTarget(&target);

    const std::string body = PatternBytes(150000);
    ASSERT_TRUE(http.BeginUpload(WebTest::Url(L"/echo"), port, static_cast<DWORD>(body.size())));
    EXPECT_TRUE(http.IsBusy());
    ASSERT_TRUE(http.SendUploadData(body.data(), static_cast<LONGLONG>(body.size())));
    EXPECT_TRUE(http.IsBusy());
    EXPECT_EQ(recorded.writes, (std::vector<DWORD>{64000, 64000, 22000}));
    ASSERT_EQ(progress.values.size(), 3u);
    EXPECT_NEAR(progress.values[0], 0.4267, 1e-4);
    EXPECT_NEAR(progress.values[1], 0.8533, 1e-4);
    EXPECT_EQ(progress.values[2], 1.0);
    EXPECT_EQ(target, 1.0);

    // The server got the whole body.
    EXPECT_EQ(W(http.EndUpload()), W(BytesToAnsiChars(kEchoHead + body)));
    EXPECT_EQ(http.GetState(), 0);
    EXPECT_FALSE(http.IsBusy());
    // Nothing open any more.
    EXPECT_FALSE(http.SendUploadData(body.data(), 1));
    EXPECT_TRUE(http.EndUpload().IsEmpty());
}

// A cancel seen before the block after cancelAt, or after the last block:
// the upload is closed and the object no longer busy. Wine puts a connection
// closed before its answer back in its process-wide pool, where the next
// request to the server would meet it: one cancel per test process.
void CancelUploadAt(INTERNET_PORT port, size_t cancelAt, size_t blocksWritten)
{
    auto transport = std::make_unique<RecordingTransport>();
    RecordingTransport& recorded = *transport;
    CZoHTTPComunicator http(std::move(transport));
    ProgressLog progress;
    progress.http = &http;
    progress.cancelAt = cancelAt;
    http.SetProgressCallback(&ProgressLog::Record, &progress);
    const std::string body = PatternBytes(150000);
    const TestSupport::TraceLogWatch log;
    ASSERT_TRUE(http.BeginUpload(WebTest::Url(L"/echo"), port, static_cast<DWORD>(body.size())));
    EXPECT_FALSE(http.SendUploadData(body.data(), static_cast<LONGLONG>(body.size())));
    EXPECT_EQ(recorded.writes.size(), blocksWritten);
    EXPECT_FALSE(http.IsBusy());
    EXPECT_EQ(http.GetState(), CZoHTTPComunicator::kStateCancelled);
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Request cancelled"));
    EXPECT_TRUE(http.EndUpload().IsEmpty());
}

TEST_F(HttpUploadTest, ACancelAfterTheFirstBlockClosesTheUpload)
{
    CancelUploadAt(port, 0, 1);
    // The flag left behind does not cancel the next request.
    CZoHTTPComunicator http;
    http.CancelAndWait();
    EXPECT_EQ(W(http.GetText(WebTest::Url(L"/hello"), port)), L"hello");
}

TEST_F(HttpUploadTest, ACancelAfterTheLastBlockClosesTheUpload)
{
    CancelUploadAt(port, 2, 3);
}

TEST_F(HttpUploadTest, AnErrorStatusAfterTheUploadIsReadAndReported)
{
    CZoHTTPComunicator http;
    const TestSupport::TraceLogWatch log;
    ASSERT_TRUE(http.BeginUpload(WebTest::Url(L"/status/500"), port, 1));
    ASSERT_TRUE(http.SendUploadData("x", 1));
    EXPECT_EQ(W(http.EndUpload()), L"status 500");
    EXPECT_EQ(http.GetState(), 500);
    EXPECT_EQ(http.GetErrorCode(), 500u);
    EXPECT_FALSE(http.IsBusy());
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Error HTTP Status 500")) << log.NewText();

    EXPECT_FALSE(http.BeginUpload(L"host/a", port, 1));
    EXPECT_EQ(http.GetState(), CZoHTTPComunicator::kStateBadUrl);
    EXPECT_FALSE(http.IsBusy());
}

TEST(HttpUploadSeam, RedirectsBeforeTheBodyFollowTheRequestRules)
{
    const struct
    {
        const wchar_t* location; // where /up sends the upload
        bool begun;
        int state;
        std::vector<std::wstring> urls; // the requests opened, first and last
    } cases[] = {
        {L"https://other/in", true, 0, {L"https://host/up", L"https://other/in"}},
        // Plain http is never used: the target is made https.
        {L"http://other/in", true, 0, {L"https://host/up", L"https://other/in"}},
        // The same URL again, found relative: stopped after kMaxRedirects.
        {L"/up", false, CZoHTTPComunicator::kStateRedirectLoop, {L"https://host/up", L"https://host/up"}},
        // A Location equal to the request names no target; the request is closed, so the upload fails.
        {L"https://host/up", false, CZoHTTPComunicator::kStateBadUrl, {L"https://host/up", L"https://host/up"}},
    };
    for (const auto& c : cases)
    {
        auto transport = std::make_unique<ScriptedTransport>();
        ScriptedTransport& script = *transport;
        script.redirects[L"/up"] = c.location;
        CZoHTTPComunicator http(std::move(transport));
        EXPECT_EQ(http.BeginUpload(L"https://host/up", 0, 10), c.begun) << c.location;
        EXPECT_EQ(http.GetState(), c.state) << c.location;
        EXPECT_EQ(http.IsBusy(), c.begun);
        EXPECT_EQ(script.urls.front(), c.urls.front());
        EXPECT_EQ(script.urls.back(), c.urls.back());
        if (c.state == CZoHTTPComunicator::kStateRedirectLoop)
        {
            EXPECT_EQ(script.urls.size(), static_cast<size_t>(CZoHTTPComunicator::kMaxRedirects) + 1);
        }
        if (c.begun)
        {
            EXPECT_TRUE(http.SendUploadData("0123456789", 10));
            EXPECT_EQ(W(http.EndUpload()), L"tiny");
        }
    }
}

TEST(HttpUploadSeam, AnswersAreReadUntilTenEmptyReadsWhateverLengthIsClaimed)
{
    // A claimed length is never taken as the memory to set aside.
    for (const DWORD claimed : {DWORD{0}, DWORD{0xfffffff0}})
    {
        auto transport = std::make_unique<ScriptedTransport>();
        ScriptedTransport& script = *transport;
        script.claimedLength = claimed;
        CZoHTTPComunicator http(std::move(transport));
        EXPECT_EQ(W(http.GetText(L"https://host/a")), L"tiny") << claimed;
        EXPECT_EQ(http.GetState(), 0);
        EXPECT_EQ(script.reads, 11);
    }
}

TEST(HttpUploadSeam, AFailedWriteKeepsTheUploadForItsEnd)
{
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport& script = *transport;
    script.failingWrite = 1;
    CZoHTTPComunicator http(std::move(transport));
    const TestSupport::TraceLogWatch log;
    ASSERT_TRUE(http.BeginUpload(L"https://host/up", 0, 150000));
    const std::string body = PatternBytes(150000);
    EXPECT_FALSE(http.SendUploadData(body.data(), static_cast<LONGLONG>(body.size())));
    EXPECT_EQ(http.GetState(), CZoHTTPComunicator::kStateNoConnection);
    EXPECT_EQ(http.GetErrorCode(), static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
    EXPECT_TRUE(log.Contains(L"HTTPCOM: Error SendPostData")) << log.NewText();
    EXPECT_TRUE(http.IsBusy());
    (void)http.EndUpload();
    EXPECT_FALSE(http.IsBusy());
}

TEST(HttpUploadSeam, CancelAndWaitReturnsOnceTheOtherThreadHasStopped)
{
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport& script = *transport;
    const UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    script.writeGate = gate.Get();
    CZoHTTPComunicator http(std::move(transport));
    const std::string body = PatternBytes(64000 * 50);
    ASSERT_TRUE(http.BeginUpload(L"https://host/up", 0, static_cast<DWORD>(body.size())));
    std::atomic<bool> sent{true};
    std::thread uploader([&] { sent = http.SendUploadData(body.data(), static_cast<LONGLONG>(body.size())); });
    ASSERT_TRUE(TestSupport::WaitFor([&] { return script.written == 1; }));
    // Asked to stop while the first block is written; that block is let go while the cancel waits for it
    // (or, on a slow machine, before the wait began: then the wait has nothing left to wait for).
    http.Abort();
    std::thread opener([&] {
        Sleep(50);
        SetEvent(gate.Get());
    });
    http.CancelAndWait();
    EXPECT_FALSE(http.IsBusy());
    opener.join();
    uploader.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(script.written, 1) << "no block after the cancel";
}
