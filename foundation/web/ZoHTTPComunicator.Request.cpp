// The request core of CZoHTTPComunicator: one attempt per URL, repeated for
// each redirect.
#include "foundation/web/ZoHTTPComunicator.h"

#include "foundation/web/HeaderValue.h"
#include "foundation/web/HttpUrl.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

// The state of one call while Run repeats it for redirects. answer and size must both be set, or
// RequestOnce returns before sending anything. url, server, redirectPrefix and redirects change
// between attempts; the other members stay as the caller gave them. The pointers are borrowed and
// must outlive Run. limit counts only together with sink.
struct CZoHTTPComunicator::RequestContext
{
    std::string* answer = nullptr;
    DWORD* size = nullptr;
    std::wstring url;
    const char* body = nullptr;
    LONGLONG bodySize = 0;
    INTERNET_PORT port = 0;
    const std::atomic<bool>* cancel = nullptr;
    // A streamed answer: each block goes to the sink (false stops the read), at most
    // limit bytes, and nothing is kept in memory.
    std::function<bool(const char* bytes, DWORD count)> sink;
    ULONGLONG limit = 0;
    std::wstring redirectPrefix; // the server of the request that redirected
    int redirects = 0;
    std::wstring server;
};

namespace
{
constexpr char kDeleteBody[] = "DELETE";

// The body "DELETE" (as text, so a terminating zero may follow) asks for a
// DELETE request without body.
bool IsDeleteBody(const char* body, LONGLONG size)
{
    // sizeof counts the terminating zero, so kLength is 6. The 6 bytes "DELETE" match, and so do 7
    // bytes that end in a zero, while "DELETED" fails at body[6]. Testing the size first keeps
    // both reads inside the body.
    constexpr LONGLONG kLength = sizeof(kDeleteBody) - 1;
    return size >= kLength && memcmp(body, kDeleteBody, kLength) == 0 && (size == kLength || body[kLength] == '\0');
}

std::wstring HeaderValueOf(const CString& text)
{
    return HeaderValue(std::wstring(text.GetString(), static_cast<size_t>(text.GetLength())));
}
} // namespace

// The connection check opens a connection to the host and port of its URL;
// a port given apart from the URL has to be written into it.
std::wstring CZoHTTPComunicator::ConnectionCheckUrl(const std::wstring& url, const std::wstring& server,
                                                    INTERNET_PORT port)
{
    if (port == kDefaultPort)
        return url;
    // The path is dropped, as the check is about the server and port alone.
    return L"https://" + server + L":" + std::to_wstring(port) + L"/";
}

std::wstring CZoHTTPComunicator::RequestHeaders() const
{
    // The texts are the callers' (a tracker's product name in the agent): none may end its line and add a header.
    return L"Accept: " + HeaderValueOf(m_accept) + L"\r\nContent-Type: " + HeaderValueOf(m_contentType) +
           L"\r\nUser-Agent: " + HeaderValueOf(m_userAgent) + L"\r\n";
}

void CZoHTTPComunicator::SendRequest(std::string* answer, DWORD* size, CString& url, const char* body,
                                     LONGLONG bodySize, INTERNET_PORT port, const std::atomic<bool>* cancel)
{
    // No sink is set, so the answer is gathered in memory. The caller's url is overwritten at the
    // end with the address of the last attempt, after forced https and redirects.
    RequestContext request;
    request.answer = answer;
    request.size = size;
    request.url.assign(url.GetString(), static_cast<size_t>(url.GetLength()));
    request.body = body;
    request.bodySize = bodySize;
    request.port = port;
    request.cancel = cancel;
    Run(request);
    url = CString(request.url.data(), static_cast<int>(request.url.size()));
}

bool CZoHTTPComunicator::DownloadToHandle(const CString& url, HANDLE file, ULONGLONG limit,
                                          const std::atomic<bool>* cancel, INTERNET_PORT port)
{
    // RequestOnce refuses a null answer, so a string is passed that stays empty: the bytes go to
    // the sink.
    std::string unused;
    DWORD size = 0;
    RequestContext request;
    request.answer = &unused;
    request.size = &size;
    request.url.assign(url.GetString(), static_cast<size_t>(url.GetLength()));
    request.port = port;
    request.cancel = cancel;
    request.limit = limit;
    // The handle stays the caller's and is not closed here. Fewer bytes written than asked is a
    // failure too, and it ends the read.
    request.sink = [file](const char* bytes, DWORD count) {
        DWORD written = 0;
        return WriteFile(file, bytes, count, &written, nullptr) && written == count;
    };
    Run(request);
    // An answer of 0 bytes counts as a failure. After a failure the file may already hold the
    // blocks that arrived before it.
    if (m_state != kStateOk || size == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Download of %ls not written, state %d", request.url.c_str(),
                           m_state);
        return false;
    }
    return true;
}

// Runs attempts until one does not end in a redirect; the count kept by FollowRedirect bounds the
// loop. An exception from an attempt is turned into kStateException instead of reaching the
// caller.
void CZoHTTPComunicator::Run(RequestContext& request)
{
    try
    {
        while (RequestOnce(request) == Attempt::Redirected)
        {
        }
    }
    catch (...)
    {
        // Read first, since the trace and the closes below can change the thread's last error.
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Exception SendRequest");
        Fail(kStateException, error);
        // The caller must not take a half-read answer for a whole one. The pointers are tested
        // because the context may hold nulls.
        if (request.size)
            *request.size = 0;
        if (request.answer)
            request.answer->clear();
        (void)m_transport->CloseRequest();
        (void)m_transport->CloseConnection();
    }
    // Cleared here rather than in RequestOnce, so that the object stays busy from one redirect to
    // the next.
    m_busy = false;
}

// One attempt in a fixed order: check the URL, check the connection, connect, open the request,
// add headers, send, read the status, read the answer, close. A step that fails records the state
// and error code and ends the attempt with Done. Redirected comes back only when FollowRedirect
// has put a new address into the context.
CZoHTTPComunicator::Attempt CZoHTTPComunicator::RequestOnce(RequestContext& request)
{
    m_busy = true;
    m_abort = false;
    // Clears the outcome of the previous request or redirect; StreamAnswer later relies on the
    // state still being kStateOk.
    Fail(kStateOk, 0);
    SetLastError(0);
    if (!request.answer || !request.size)
        return Attempt::Done;
    *request.size = 0;
    request.answer->clear();
    if (request.url.empty())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: empty URL");
        Fail(kStateBadUrl, 0);
        return Attempt::Done;
    }
    const INTERNET_PORT port = request.port ? request.port : kDefaultPort;
    const bool hasBody = request.body && request.bodySize > 0;
    const bool isDelete = hasBody && IsDeleteBody(request.body, request.bodySize);
    // A body of "DELETE" gives DELETE, another non-empty body POST, and no body or a size of 0
    // gives GET.
    const wchar_t* verb = isDelete ? L"DELETE" : hasBody ? L"POST" : L"GET";

    // redirectPrefix is empty on the first attempt and names the previous server after a redirect.
    // The result is stored back because the referrer, the redirect comparison and SendRequest's
    // caller all use it.
    request.url = HttpUrl::ForceHttps(request.url, request.redirectPrefix);
    if (!HttpUrl::ServerOf(request.url, request.server))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: inncorrect URL %ls", request.url.c_str());
        Fail(kStateBadUrl, 0);
        return Attempt::Done;
    }
    if (request.server.empty())
    {
        Fail(kStateBadUrl, 0);
        return Attempt::Done;
    }
    if (!EnsureSession())
        return Attempt::Done;
    if (!m_transport->CheckConnection(ConnectionCheckUrl(request.url, request.server, port)))
    {
        // CheckConnection returns only true or false, so the reason has to be fetched before the
        // trace call.
        const DWORD error = GetLastError();
        // No network, or a service that cannot be reached: a condition outside, which the caller
        // answers (no update, no news); not a fault of the program.
        CrashHandlerTraceW(TraceLevel::kWarning, L"HTTPCOM: no connection to %ls (system code %lu)",
                           request.server.c_str(), error);
        Fail(kStateNoConnection, error);
        return Attempt::Done;
    }
    if (const DWORD error = m_transport->Connect(request.server, port))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error GetHttpConnection");
        Fail(kStateNoConnection, error);
        return Attempt::Done;
    }
    if (const DWORD error = m_transport->OpenRequest(verb, HttpUrl::GetObjectPath(request.url, request.server),
                                                     HeaderValue(request.url)))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error OpenRequest");
        Fail(kStateNoConnection, error);
        CloseRequestAndConnection();
        return Attempt::Done;
    }
    // A header the platform refuses leaves its default in place; the request can still go.
    (void)m_transport->AddHeaders(RequestHeaders());

    // Decides two things below: whether there is a status to read, and whether ReportEnd is due. A
    // DELETE goes through Send, without its marker body.
    bool sent = false;
    if (hasBody && !isDelete)
        sent = SendBody(request);
    else if (const DWORD error = m_transport->Send())
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error SendRequest");
        Fail(kStateNoConnection, error);
    }
    else
        sent = true;

    if (sent)
    {
        SetLastError(0);
        // Kept for the next attempt, in case this answer turns out to be a redirect.
        request.redirectPrefix = request.server;
        ReportProgress(0.0);
        DWORD status = 0;
        // The test is on the status and not on the returned error, so a query that succeeds with 0
        // is treated as no answer too.
        const DWORD statusError = m_transport->QueryStatus(status);
        if (status == 0)
        {
            // No status line came back (the server closed the connection):
            // that is no answer, not an answer with status 0.
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error HTTP Status %d", 0);
            Fail(kStateNoConnection, statusError ? statusError : ERROR_HTTP_INVALID_SERVER_RESPONSE);
            CloseRequestAndConnection();
            ReportEnd();
            return Attempt::Done;
        }
        // Only 301 and 302 are followed; other 3xx codes are handled as errors below.
        // RedirectTarget has closed the request and connection by the time this returns.
        if (status == HTTP_STATUS_MOVED || status == HTTP_STATUS_REDIRECT)
            return FollowRedirect(request) ? Attempt::Redirected : Attempt::Done;
        // The HTTP status itself becomes the state, for example 404. ReadAnswer still runs after
        // it: without a sink the error's text lands in the answer, with a sink nothing is read.
        if (status != HTTP_STATUS_OK)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error HTTP Status %d", static_cast<int>(status));
            Fail(static_cast<int>(status), status);
        }
        ReadAnswer(request);
    }
    CloseRequestAndConnection();
    if (sent)
        ReportEnd();
    return Attempt::Done;
}

// Sends the body in blocks of at most kUploadBlock bytes between BeginSend and EndSend, checking
// m_abort before each block. Returns true only when the whole body went out; otherwise the state
// is already set.
bool CZoHTTPComunicator::SendBody(RequestContext& request)
{
    // The transport takes the total length as a DWORD, so a larger body cannot be announced and is
    // refused before anything is sent.
    if (request.bodySize > static_cast<LONGLONG>(MAXDWORD))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error SendRequest");
        Fail(kStateNoConnection, ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto total = static_cast<DWORD>(request.bodySize);
    DWORD error = m_transport->BeginSend(total);
    for (DWORD written = 0; !error && written < total && !m_abort;)
    {
        // The last block is whatever remains: a body of two and a half blocks takes three writes.
        const DWORD block = std::min(kUploadBlock, total - written);
        error = m_transport->Write(request.body + written, block);
        written += block;
        if (!error)
            ReportProgress(std::min(static_cast<double>(written) / total, 1.0));
    }
    // An abort also counts when it comes after the last block, as long as EndSend has not been
    // called. A write error takes precedence over it.
    if (!error && m_abort)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Request cancelled");
        Fail(kStateCancelled, ERROR_INTERNET_OPERATION_CANCELLED);
        return false;
    }
    if (!error)
        error = m_transport->EndSend();
    if (error)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error SendRequest");
        Fail(kStateNoConnection, error);
        return false;
    }
    ReportProgress(1.0);
    return true;
}

// Prefers Content-Location and falls back to Location. The headers must be read before the closes,
// because they belong to the open request.
std::wstring CZoHTTPComunicator::RedirectTarget(const std::wstring& url)
{
    std::wstring target = m_transport->QueryHeader(HttpHeader::ContentLocation);
    if (target.empty())
    {
        target = m_transport->QueryHeader(HttpHeader::Location);
        // A Location equal to the current address leads nowhere new, so it is treated as missing.
        if (HttpUrl::EqualsNoCase(target, url))
            target.clear();
    }
    (void)m_transport->CloseRequest();
    (void)m_transport->CloseConnection();
    return HttpUrl::HttpToHttps(target);
}

bool CZoHTTPComunicator::FollowRedirect(RequestContext& request)
{
    const std::wstring target = RedirectTarget(request.url);
    // The count goes up only when the address differs. With a kMaxRedirects of 5, the sixth
    // redirect would fail. RedirectTarget has already closed both handles, so this path has only
    // the end left to report.
    if (HttpUrl::EqualsNoCase(target, request.url) || ++request.redirects > kMaxRedirects)
    {
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Security Error Redir problem %ls", request.url.c_str());
        Fail(kStateRedirectLoop, error);
        ReportEnd();
        return false;
    }
    request.url = target;
    return true;
}

// Passes the answer to the sink block by block and sets the size only once everything has arrived.
// On a failure the size keeps the 0 that RequestOnce gave it, though the sink may have taken
// earlier blocks.
void CZoHTTPComunicator::StreamAnswer(RequestContext& request)
{
    // An error status's text is no file: nothing of it reaches the sink.
    if (m_state != kStateOk)
        return;
    const DWORD contentLength = m_transport->QueryContentLength();
    // An unknown length is 0 and passes here; the running count in the loop then enforces the
    // limit.
    if (contentLength > request.limit)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: answer of %lu bytes refused, at most %llu allowed",
                           contentLength, request.limit);
        Fail(kStateTooLarge, ERROR_FILE_TOO_LARGE);
        return;
    }
    std::vector<char> block(kReadBlock);
    ULONGLONG received = 0;
    // Without a length, a run of kEmptyReadLimit empty reads marks the end of the answer. A block
    // with data starts the count again.
    for (int emptyReads = 0; emptyReads < kEmptyReadLimit;)
    {
        if (contentLength && received >= contentLength)
            break;
        if ((request.cancel && *request.cancel) || m_abort)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Request cancelled");
            Fail(kStateCancelled, ERROR_INTERNET_OPERATION_CANCELLED);
            return;
        }
        DWORD read = 0;
        if (const DWORD error = m_transport->Read(block.data(), kReadBlock, read))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error read content %d", static_cast<int>(error));
            Fail(static_cast<int>(error), error);
            return;
        }
        if (read == 0)
        {
            ++emptyReads;
            continue;
        }
        emptyReads = 0;
        // Counted before the sink is called, so the sink gets no byte of a block that goes too
        // far. With a limit of 1000 and 900 received, a block of 200 makes 1100 and is dropped
        // whole.
        received += read;
        // More than the limit, or than the server announced: the rest is never read.
        if (received > request.limit || (contentLength && received > contentLength))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: answer stopped past %llu bytes", request.limit);
            Fail(kStateTooLarge, ERROR_FILE_TOO_LARGE);
            return;
        }
        if (!request.sink(block.data(), read))
        {
            // Taken before the trace, so that it is still the code left by the sink's failed
            // write.
            const DWORD error = GetLastError();
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: answer not stored (%lu)", error);
            Fail(kStateException, error);
            return;
        }
        ReportProgress(contentLength ? received * 100.0 / contentLength : 0.0);
    }
    // Short of the length the server announced: the answer is not whole.
    if (contentLength && received < contentLength)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: answer ended after %llu of %lu bytes", received,
                           contentLength);
        Fail(kStateNoConnection, ERROR_HANDLE_EOF);
        return;
    }
    *request.size = static_cast<DWORD>(std::min<ULONGLONG>(received, MAXDWORD));
}

// Hands over to StreamAnswer when there is a sink; otherwise it collects the answer in the
// caller's string. It needs an open request whose answer is ready to be read.
void CZoHTTPComunicator::ReadAnswer(RequestContext& request)
{
    if (request.sink)
    {
        StreamAnswer(request);
        return;
    }
    const DWORD contentLength = m_transport->QueryContentLength();
    std::string& buffer = *request.answer;
    // The buffer grows with the bytes that came: a server's length alone
    // could ask for any amount of memory.
    buffer.assign(kReadBlock, '\0');
    // The announced length is a hint for the reservation, capped at kAnswerReserve. A larger
    // answer still fits, because the loop enlarges the buffer.
    buffer.reserve(std::min<size_t>(contentLength, kAnswerReserve) + kReadBlock);
    DWORD received = 0;
    bool cancelled = false;
    for (int emptyReads = 0; emptyReads < kEmptyReadLimit;)
    {
        if (contentLength && received >= contentLength)
            break;
        if ((request.cancel && *request.cancel) || m_abort)
        {
            cancelled = true;
            break;
        }
        // Each read may fill a whole block after the bytes received, so that much room has to
        // exist first. The address is taken anew for each read, since resizing can move the
        // buffer.
        if (buffer.size() < static_cast<size_t>(received) + kReadBlock)
            buffer.resize(static_cast<size_t>(received) + kReadBlock);
        DWORD read = 0;
        if (const DWORD error = m_transport->Read(buffer.data() + received, kReadBlock, read))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error read content %d", static_cast<int>(error));
            // The error becomes the state, and the read counts as an empty one: the loop tries
            // again and gives up after kEmptyReadLimit such rounds in a row.
            m_state = static_cast<int>(error);
            ++emptyReads;
            continue;
        }
        if (read == 0)
        {
            ++emptyReads;
            continue;
        }
        emptyReads = 0;
        received += read;
        // Without a length there is no share to report.
        ReportProgress(contentLength ? received * 100.0 / contentLength : 0.0);
    }
    if (cancelled)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Request cancelled");
        Fail(kStateCancelled, ERROR_INTERNET_OPERATION_CANCELLED);
        // A cancelled answer is emptied by the resize below and reported with size 0.
        received = 0;
    }
    // Cuts off the unused rest of the last block, so the string holds exactly the bytes received.
    buffer.resize(received);
    *request.size = received;
}

// Reads the answer of the request now open on the transport, without sink, limit or cancel flag.
// m_abort still stops it, and then the result is empty. The request is left open for the caller to
// close.
std::string CZoHTTPComunicator::ReadAnswerBytes()
{
    RequestContext request;
    std::string answer;
    DWORD size = 0;
    request.answer = &answer;
    request.size = &size;
    ReadAnswer(request);
    return answer;
}

void CZoHTTPComunicator::CloseRequestAndConnection()
{
    // The braces fix the order: the request is closed, then the connection, and both closes have
    // run before the first error is looked at. If both fail, the second code is the one kept.
    for (const DWORD error : {m_transport->CloseRequest(), m_transport->CloseConnection()})
    {
        if (!error)
            continue;
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Exception %d", static_cast<int>(error));
        // A redirect loop stays visible as the state; other states give way to kStateCloseFailed.
        if (m_state != kStateRedirectLoop)
            m_state = kStateCloseFailed;
        m_errorCode = error;
    }
}
