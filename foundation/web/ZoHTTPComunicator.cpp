/*
 * Provides the client's set-up and its simple calls, which wrap SendRequest for text, bytes and
 * files. The text and byte calls go through AnswerBytes, which keeps an answer only for state 0,
 * and the text ones then decode it in AnswerText. DownloadToFile calls SendRequest directly, since
 * it needs the final URL and passes on a cancel flag. EnsureSession opens the session on demand,
 * and later requests reuse it until CloseSession. Results stay in m_state and m_errorCode, so they
 * must be read before the next request replaces them.
 */
#include "foundation/web/ZoHTTPComunicator.h"

#include "foundation/paths/FileReplace.h"
#include "foundation/paths/KvPath.h"
#include "foundation/text/TextConversion.h"
#include "foundation/web/HttpUrl.h"
#include "foundation/web/WinInetTransport.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <algorithm>

namespace
{
constexpr wchar_t kSessionAgent[] = L"ZOHTTPCOM_SESSION";

// Copies by length, so a null character inside the text does not cut it short.
std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

} // namespace

CZoHTTPComunicator::CZoHTTPComunicator() : CZoHTTPComunicator(std::make_unique<WinInetTransport>()) {}

CZoHTTPComunicator::CZoHTTPComunicator(std::unique_ptr<IHttpTransport> transport) : m_transport(std::move(transport)) {}

CZoHTTPComunicator::~CZoHTTPComunicator()
{
    Close();
}

// The upload's request is closed before the session it was opened in.
void CZoHTTPComunicator::Close()
{
    CloseUpload();
    CloseSession();
}

// Polls m_busy every 10 ms. It must not be called on the thread running the request, for instance
// from the progress callback: that thread is the one that clears m_busy, so the wait would never
// end. During a streamed upload it lasts until the uploading thread notices the cancel or calls
// EndUpload.
void CZoHTTPComunicator::CancelAndWait()
{
    constexpr DWORD kBusyCheckMs = 10;
    m_abort = true;
    while (m_busy)
        Sleep(kBusyCheckMs);
}

void CZoHTTPComunicator::SetHeaders(const CString& contentType, const CString& accept, const CString& userAgent)
{
    if (!contentType.IsEmpty())
        m_contentType = contentType;
    if (!accept.IsEmpty())
        m_accept = accept;
    if (!userAgent.IsEmpty())
        m_userAgent = userAgent;
}

void CZoHTTPComunicator::SetProgressCallback(HttpProgressCallback callback, void* userData)
{
    m_progressCallback = callback;
    m_progressUserData = userData;
}

// The pointer is kept but not owned. It must stay valid until it is replaced or set to null,
// because reports write through it.
void CZoHTTPComunicator::SetProgressTarget(double* target)
{
    m_progressTarget = target;
}

bool CZoHTTPComunicator::EnsureSession()
{
    if (m_transport->HasSession())
        return true;
    if (const DWORD error = m_transport->OpenSession(kSessionAgent))
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error OpenSession %d", static_cast<int>(error));
        Fail(kStateNoConnection, error);
        return false;
    }
    if (!m_transport->IsSystemConnected())
    {
        const DWORD error = GetLastError();
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Error GetConnectedState %d", static_cast<int>(error));
        // If the session stayed open, the next call would find it and return true without checking
        // the system's connection or setting the time-outs.
        m_transport->CloseSession();
        Fail(kStateOffline, error);
        return false;
    }
    m_transport->SetTimeouts(m_connectTimeoutMs, m_sendTimeoutMs, m_receiveTimeoutMs);
    return true;
}

// The stored values serve sessions opened later by EnsureSession; one already open gets them at
// once.
void CZoHTTPComunicator::SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs)
{
    m_connectTimeoutMs = connectMs;
    m_sendTimeoutMs = sendMs;
    m_receiveTimeoutMs = receiveMs;
    if (m_transport->HasSession())
        m_transport->SetTimeouts(connectMs, sendMs, receiveMs);
}

void CZoHTTPComunicator::CloseSession()
{
    m_transport->CloseSession();
}

bool CZoHTTPComunicator::CheckConnection(const CString& url)
{
    return m_transport->CheckConnection(Text(url));
}

void CZoHTTPComunicator::Fail(int state, DWORD errorCode)
{
    m_state = state;
    m_errorCode = errorCode;
}

void CZoHTTPComunicator::ReportProgress(double value)
{
    if (m_progressTarget)
        *m_progressTarget = value;
    if (m_progressCallback)
        m_progressCallback(value, m_progressUserData);
}

// The two ways of watching end differently: the callback gets a final 100, while the target goes
// back to 0.
void CZoHTTPComunicator::ReportEnd()
{
    if (m_progressCallback)
        m_progressCallback(100.0, m_progressUserData);
    if (m_progressTarget)
        *m_progressTarget = 0.0;
}

std::string CZoHTTPComunicator::AnswerBytes(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port)
{
    // SendRequest changes the URL it is given when it follows redirects, so it works on a copy.
    CString requested = url;
    std::string answer;
    DWORD size = 0;
    SendRequest(&answer, &size, requested, body, bodySize, port, nullptr);
    // An error page is no answer.
    if (m_state != kStateOk || size == 0)
        return {};
    return answer;
}

CString CZoHTTPComunicator::AnswerText(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port)
{
    const std::string answer = AnswerBytes(url, body, bodySize, port);
    return answer.empty() ? CString() : BytesToAnsiChars(answer);
}

CString CZoHTTPComunicator::PostText(const CString& url, const CString& body, LONGLONG bodySize, INTERNET_PORT port,
                                     bool bodyAsUtf8)
{
    std::string bytes = bodyAsUtf8 ? TextToUtf8(body) : TextToAnsi(body);
    // bodySize counts converted bytes, not characters. In UTF-8 "äb" is three bytes, so a bodySize
    // of 2 sends only the "ä", and 1 would split it. A size beyond the converted text changes
    // nothing.
    if (bodySize >= 0 && static_cast<ULONGLONG>(bodySize) < bytes.size())
        bytes.resize(static_cast<size_t>(bodySize));
    return AnswerText(url, bytes.data(), static_cast<LONGLONG>(bytes.size()), port);
}

CString CZoHTTPComunicator::GetText(const CString& url, INTERNET_PORT port)
{
    return AnswerText(url, nullptr, -1, port);
}

CString CZoHTTPComunicator::DeleteText(const CString& url, INTERNET_PORT port)
{
    // The request core sends this body as a DELETE without body.
    constexpr char kDelete[] = "DELETE";
    // The size leaves out the terminating null: the array has 7 bytes and 6 are passed.
    return AnswerText(url, kDelete, sizeof(kDelete) - 1, port);
}

std::string CZoHTTPComunicator::PostBytes(const CString& url, const char* body, LONGLONG bodySize, INTERNET_PORT port)
{
    // A null body gets size 0 whatever bodySize says, so no length is ever passed on without data.
    return AnswerBytes(url, body, body ? bodySize : 0, port);
}

std::string CZoHTTPComunicator::PostByteString(const CString& url, const std::string& body, LONGLONG bodySize,
                                               INTERNET_PORT port)
{
    // A size beyond the string would send what lies after it.
    const auto length = static_cast<LONGLONG>(body.size());
    // For a string of 5 bytes, a bodySize of -1 gives 5, 3 gives 3 and 9 gives 5.
    const LONGLONG size = bodySize < 0 ? length : std::min(bodySize, length);
    return AnswerBytes(url, body.data(), size, port);
}

bool CZoHTTPComunicator::DownloadToFile(const CString& url, CString& targetPath, const std::atomic<bool>* cancel,
                                        INTERNET_PORT port)
{
    CString requested = url;
    std::string answer;
    DWORD size = 0;
    SendRequest(&answer, &size, requested, nullptr, 0, port, cancel);
    // An error status also leaves a state other than 0, so an error page never replaces the target
    // file.
    if (m_state != kStateOk || size == 0)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: Download of %ls not written, state %d", requested.GetString(),
                           m_state);
        return false;
    }
    // The name is taken only now because redirects may have changed the URL. The chosen path goes
    // back to the caller through targetPath, and stays there even if the write below fails.
    if (targetPath.IsEmpty())
    {
        const std::wstring name = HttpUrl::DownloadFileName(Text(requested));
        if (name.empty())
        {
            CrashHandlerTraceW(TraceLevel::kError, L"HTTPCOM: No file name in %ls", requested.GetString());
            return false;
        }
        KvOSAL::KvPath path(
            KvString((std::wstring(KvOSAL::KvPath(KvOSAL::KvFolderId::Temp).GetPathString().GetString()) + L"\\" + name)
                         .c_str()));
        path.ReplaceInvalidChars();
        targetPath = path.GetPathString().GetString();
    }
    return ReplaceFileContents(targetPath, answer);
}
