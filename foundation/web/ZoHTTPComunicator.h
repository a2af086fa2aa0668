#pragma once
// CZoHTTPComunicator: the system's only HTTP client. Synchronous and
// HTTPS-only: every URL is made https://, redirects (301, 302) are followed
// here and only to HTTPS, at most kMaxRedirects times.
//
// A request leaves a state and an error code behind that callers test:
//   0  answer 200                      4  closing the request failed
//   1  the system is offline           5  any other failure inside the request
//   2  the URL is empty or malformed   6  a redirect loop
//   3  no connection, or sending failed   7  cancelled by the caller
//   8  a streamed answer longer than its limit
//   an HTTP status other than 200      a read error's code
//
// One thread runs the requests of an object. Another thread may call Abort,
// CancelAndWait or set the caller's cancel flag; IsBusy tells when the
// request has ended.
//
// A streamed upload: BeginUpload with the total length, SendUploadData as
// many times as the body needs, EndUpload for the answer. The object is busy
// from the beginning to the end (or to a cancelled or failed beginning).
#include "foundation/web/HttpTransport.h"

#include "platform/PlatformString.h"

#include <atomic>
#include <memory>
#include <string>

using HttpProgressCallback = void (*)(double progress, void* userData);

class CZoHTTPComunicator
{
  public:
    static constexpr int kStateOk = 0;
    static constexpr int kStateOffline = 1;
    static constexpr int kStateBadUrl = 2;
    static constexpr int kStateNoConnection = 3;
    static constexpr int kStateCloseFailed = 4;
    static constexpr int kStateException = 5;
    static constexpr int kStateRedirectLoop = 6;
    static constexpr int kStateCancelled = 7;
    static constexpr int kStateTooLarge = 8;

    static constexpr int kMaxRedirects = 10;
    static constexpr DWORD kUploadBlock = 64000;
    static constexpr DWORD kReadBlock = 8192;
    static constexpr int kEmptyReadLimit = 10;
    // Memory set aside for an answer before its bytes come, at most.
    static constexpr size_t kAnswerReserve = 1024 * 1024;
    static constexpr DWORD kConnectTimeoutMs = 5000;
    static constexpr DWORD kSendTimeoutMs = 120000;
    static constexpr DWORD kReceiveTimeoutMs = 120000;
    static constexpr INTERNET_PORT kDefaultPort = INTERNET_DEFAULT_HTTPS_PORT;

    CZoHTTPComunicator();
    // With another platform side; tests use it for failures a server cannot produce.
    explicit CZoHTTPComunicator(std::unique_ptr<IHttpTransport> transport);
    virtual ~CZoHTTPComunicator();
    CZoHTTPComunicator(const CZoHTTPComunicator&) = delete;
    CZoHTTPComunicator& operator=(const CZoHTTPComunicator&) = delete;

    // Replaces the session's time-outs (kConnectTimeoutMs and the others) for
    // the requests that follow; a caller that must not block long sets short ones.
    void SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs);
    // Each non-empty text replaces the current one. They are sent, as the URL
    // is as the referrer, without their control characters (HeaderValue.h).
    void SetHeaders(const CString& contentType, const CString& accept, const CString& userAgent);
    // Uploads report fractions 0 to 1, reads percentages 0 to 100.
    void SetProgressCallback(HttpProgressCallback callback, void* userData);
    void SetProgressTarget(double* target);

    int GetState() const { return m_state; }
    DWORD GetErrorCode() const { return m_errorCode; }
    bool IsBusy() const { return m_busy; }
    // Stops a running upload or read; the request ends as cancelled.
    void Abort() { m_abort = true; }
    // Abort, then returns once the thread running the request has ended it.
    void CancelAndWait();
    void Close();

    [[nodiscard]] bool EnsureSession();
    void CloseSession();
    // The system can open a connection to the URL's host and port.
    [[nodiscard]] bool CheckConnection(const CString& url);

    // One request: POST with a body, DELETE for the body "DELETE", GET
    // without. The URL is updated to the last one requested. answer receives
    // the answer's bytes (also of an error status) and size their count.
    // Port 0 is 443.
    void SendRequest(std::string* answer, DWORD* size, CString& url, const char* body, LONGLONG bodySize,
                     INTERNET_PORT port = 0, const std::atomic<bool>* cancel = nullptr);

    // The body as UTF-8 (or the ANSI code page), bodySize bytes of it
    // (negative: all); the answer as one character per byte, read through
    // the ANSI code page. Empty unless the state is 0 afterwards.
    CString PostText(const CString& url, const CString& body, LONGLONG bodySize, INTERNET_PORT port, bool bodyAsUtf8);

    // GET of the URL into the target path, written only when the answer is a
    // 200 with content, and then whole. An empty target becomes the temporary
    // folder, a backslash and the file name of the URL finally requested.
    [[nodiscard]] bool DownloadToFile(const CString& url, CString& targetPath,
                                      const std::atomic<bool>* cancel = nullptr, INTERNET_PORT port = 0);

    // GET of the URL streamed into the file (written at its position, block by
    // block; the answer is never held in memory). Only a 200 is written, and
    // only up to limit bytes: an answer announced longer, or that goes on past
    // the limit or past its announced length, stops at once (state 8). True
    // when the whole answer, and at least one byte, was written.
    [[nodiscard]] bool DownloadToHandle(const CString& url, HANDLE file, ULONGLONG limit,
                                        const std::atomic<bool>* cancel = nullptr, INTERNET_PORT port = 0);

    // GET and DELETE without body; the answer read as PostText reads it.
    // Empty on every failure: the state tells why.
    CString GetText(const CString& url, INTERNET_PORT port = 0);
    CString DeleteText(const CString& url, INTERNET_PORT port = 0);
    // POST of bodySize bytes (0 or less: a GET); the answer's bytes as they
    // came, empty on every failure.
    std::string PostBytes(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port = 0);
    // As PostBytes with the string's first bodySize bytes: a negative size
    // sends all of it, 0 none (a GET).
    std::string PostByteString(const CString& url, const std::string& body, LONGLONG bodySize, INTERNET_PORT port = 0);

    // Opens a POST of totalLength bytes, following redirects before anything
    // is sent. False leaves nothing open and the object not busy.
    [[nodiscard]] bool BeginUpload(const CString& url, INTERNET_PORT port, DWORD totalLength);
    // Writes the data in blocks of kUploadBlock, reporting after each block
    // the share of this call's data sent. A cancel (checked before each block
    // and after the last) closes the upload and ends the busy time.
    [[nodiscard]] bool SendUploadData(const char* data, LONGLONG length);
    // Ends the open upload and reads the answer, also that of an error status
    // (the state gives the status); empty without an open upload.
    CString EndUpload();

  private:
    enum class Attempt
    {
        Done,
        Redirected,
    };
    struct RequestContext;

    // The request's attempts, one per redirect; failures end in the state.
    void Run(RequestContext& request);
    Attempt RequestOnce(RequestContext& request);
    bool SendBody(RequestContext& request);
    void ReadAnswer(RequestContext& request);
    // The answer of a streamed request, into its sink.
    void StreamAnswer(RequestContext& request);
    // The answer of the open request, without a caller's cancel flag.
    std::string ReadAnswerBytes();
    bool FollowRedirect(RequestContext& request);
    // The target named by a 301 or 302 answer, made https; empty when the
    // answer names none. The request and its connection are closed.
    std::wstring RedirectTarget(const std::wstring& url);
    std::wstring RequestHeaders() const;
    // The connection check goes to the URL's host and the port actually used.
    static std::wstring ConnectionCheckUrl(const std::wstring& url, const std::wstring& server, INTERNET_PORT port);
    bool OpenUpload(std::wstring url, INTERNET_PORT port, DWORD totalLength);
    void CloseUpload();
    // The request's answer read as one character per byte; empty unless it succeeded.
    CString AnswerText(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port);
    std::string AnswerBytes(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port);
    void CloseRequestAndConnection();
    void Fail(int state, DWORD errorCode);
    void ReportProgress(double value);
    void ReportEnd();

    std::unique_ptr<IHttpTransport> m_transport;
    int m_state = kStateOk;
    DWORD m_errorCode = 0;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_abort{false};
    bool m_uploadOpen = false;
    CString m_contentType = L"text/plain; charset=utf-8";
    CString m_accept = L"*/*";
    CString m_userAgent = L"ZoHTTPComunicator";
    DWORD m_connectTimeoutMs = kConnectTimeoutMs;
    DWORD m_sendTimeoutMs = kSendTimeoutMs;
    DWORD m_receiveTimeoutMs = kReceiveTimeoutMs;
    HttpProgressCallback m_progressCallback = nullptr;
    void* m_progressUserData = nullptr;
    double* m_progressTarget = nullptr;
};
