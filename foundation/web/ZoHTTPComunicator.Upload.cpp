// The streamed upload of CZoHTTPComunicator: a POST whose body the caller
// hands over in parts, with the answer read when the caller ends it.
#include "foundation/web/ZoHTTPComunicator.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/HeaderValue.h"
#include "foundation/web/HttpUrl.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>

// Only a successful OpenUpload sets m_uploadOpen, the flag that SendUploadData, EndUpload and
// CloseUpload test. A throw from OpenUpload ends here as state 5 and a false return.
bool CZoHTTPComunicator::BeginUpload(const CString& url, INTERNET_PORT port, DWORD totalLength)
{
    // An upload the caller never ended goes now, not with the object.
    CloseUpload();
    m_busy = true;
    // A cancel left over from an earlier request would otherwise stop this upload before its first
    // block.
    m_abort = false;
    // Clears the last request's result, so that the state read after this call belongs to this
    // upload.
    Fail(kStateOk, 0);
    bool opened = false;
    try
    {
        opened = OpenUpload(std::wstring(url.GetString(), static_cast<size_t>(url.GetLength())), port, totalLength);
    }
    catch (...)
    {
        // Read first, because the trace and the closing below could change the thread's last
        // error.
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Exception BeginUpload");
        Fail(kStateException, error);
        // The throw may have come with a connection or request already open, and CloseUpload would
        // skip them since m_uploadOpen is still false.
        CloseRequestAndConnection();
    }
    m_uploadOpen = opened;
    if (!opened)
        m_busy = false;
    return opened;
}

// Each pass of the loop connects, opens a POST for the current URL and looks for an early status.
// A redirect closes that request and goes round again with the new URL. Any other status, also 0
// for none yet, leaves the loop with the request open, ready for its headers and the start of the
// body.
bool CZoHTTPComunicator::OpenUpload(std::wstring url, INTERNET_PORT port, DWORD totalLength)
{
    const INTERNET_PORT usedPort = port ? port : kDefaultPort;
    std::wstring redirectPrefix;
    for (int redirects = 0;;)
    {
        url = HttpUrl::ForceHttps(url, redirectPrefix);
        std::wstring server;
        if (!HttpUrl::ServerOf(url, server))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: inncorrect URL %ls", url.c_str());
            Fail(kStateBadUrl, 0);
            return false;
        }
        if (server.empty())
        {
            Fail(kStateBadUrl, 0);
            return false;
        }
        if (!EnsureSession())
            return false;
        if (!m_transport->CheckConnection(ConnectionCheckUrl(url, server, usedPort)))
        {
            // CheckConnection gives only a yes or no, so the code comes from the last error, taken
            // before the trace can change it.
            const DWORD error = GetLastError();
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: ERROR CheckConnection");
            Fail(kStateNoConnection, error);
            return false;
        }
        if (const DWORD error = m_transport->Connect(server, usedPort))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error GetHttpConnection");
            Fail(kStateNoConnection, error);
            return false;
        }
        if (const DWORD error =
                m_transport->OpenRequest(L"POST", HttpUrl::GetObjectPath(url, server), HeaderValue(url)))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error OpenRequest");
            Fail(kStateNoConnection, error);
            // The connection exists by now, and BeginUpload closes nothing when it merely gets
            // false back.
            CloseRequestAndConnection();
            return false;
        }
        // A server that already answers, before any byte of the body, can
        // only be sending the upload elsewhere.
        DWORD status = 0;
        (void)m_transport->QueryStatus(status);
        if (status != HTTP_STATUS_MOVED && status != HTTP_STATUS_REDIRECT)
            break;
        // This also closes the request and its connection, so the failures below have nothing left
        // to close and the next pass can connect afresh.
        const std::wstring target = RedirectTarget(url);
        if (target.empty())
        {
            // The request is closed: there is nothing left to send the body on.
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: empty URL");
            Fail(kStateBadUrl, 0);
            return false;
        }
        // A target equal to the current URL, ignoring case, fails at once. Otherwise the count
        // decides: with kMaxRedirects at 10, the tenth redirect is still followed and the eleventh
        // makes the counter 11 and fails.
        if (HttpUrl::EqualsNoCase(target, url) || ++redirects > kMaxRedirects)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Security Error Redir problem %ls", url.c_str());
            Fail(kStateRedirectLoop, GetLastError());
            return false;
        }
        // ForceHttps gets the server just left along with the new URL; on the first pass this
        // prefix is empty.
        redirectPrefix = server;
        url = target;
    }
    // A header the platform refuses leaves its default in place; the request can still go.
    (void)m_transport->AddHeaders(RequestHeaders());
    if (const DWORD error = m_transport->BeginSend(totalLength))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error SendRequest");
        Fail(kStateNoConnection, error);
        CloseRequestAndConnection();
        return false;
    }
    return true;
}

// A call without an open upload, without data or with a length of 0 or less returns false and
// leaves state and error code as they were.
bool CZoHTTPComunicator::SendUploadData(const char* data, LONGLONG length)
{
    if (!m_uploadOpen || !data || length <= 0)
        return false;
    // For 150000 bytes the blocks are 64000, 64000 and 22000, reported as about 0.43, 0.85 and
    // 1.0. The last report would be 1.28 without the cap, as it counts a full block. The pass at
    // offset 192000 then checks for a cancel once more before returning true.
    for (LONGLONG offset = 0;; offset += kUploadBlock)
    {
        if (m_abort)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Request cancelled");
            Fail(kStateCancelled, ERROR_INTERNET_OPERATION_CANCELLED);
            // This lowers m_uploadOpen, so a later EndUpload returns an empty text and keeps state
            // 7.
            CloseUpload();
            m_busy = false;
            return false;
        }
        if (offset >= length)
            return true;
        const auto block = static_cast<DWORD>(std::min<LONGLONG>(kUploadBlock, length - offset));
        // A failed write leaves the upload open and the object busy. The caller still has to call
        // EndUpload, which closes the request and clears m_busy.
        if (const DWORD error = m_transport->Write(data + offset, block))
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error SendPostData");
            Fail(kStateNoConnection, error);
            return false;
        }
        ReportProgress(std::min(static_cast<double>(offset + kUploadBlock) / static_cast<double>(length), 1.0));
    }
}

CString CZoHTTPComunicator::EndUpload()
{
    CString text;
    if (m_uploadOpen)
    {
        try
        {
            if (const DWORD error = m_transport->EndSend())
            {
                CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error EndPostRequest");
                Fail(kStateNoConnection, error);
            }
            else
            {
                DWORD status = 0;
                (void)m_transport->QueryStatus(status);
                // A 200 sets no state: it stays 0, or keeps the failure of an earlier block.
                if (status != HTTP_STATUS_OK)
                {
                    CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error HTTP Status %d", static_cast<int>(status));
                    // No status line at all is no answer, not an answer with status 0.
                    if (status == 0)
                        Fail(kStateNoConnection, ERROR_HTTP_INVALID_SERVER_RESPONSE);
                    else
                        Fail(static_cast<int>(status), status);
                }
                if (status != 0)
                    text = BytesToAnsiChars(ReadAnswerBytes());
            }
        }
        catch (...)
        {
            const DWORD error = GetLastError();
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error EndPostRequest");
            Fail(kStateException, error);
            text.Empty();
        }
        // Reached after an answer, a failed end and a caught exception alike, so the request is
        // closed in each case.
        CloseUpload();
    }
    m_busy = false;
    return text;
}

// Does nothing without an open upload, so BeginUpload and Close can call it freely. It leaves
// m_busy alone; callers that end the busy time clear it themselves.
void CZoHTTPComunicator::CloseUpload()
{
    if (!m_uploadOpen)
        return;
    m_uploadOpen = false;
    CloseRequestAndConnection();
}
