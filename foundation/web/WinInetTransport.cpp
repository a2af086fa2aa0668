/*
 * Carries out HTTP requests through WinINet, holding one session, one connection and one request
 * handle at a time. The order of calls is OpenSession, Connect, OpenRequest, AddHeaders, then Send
 * or the sequence BeginSend, Write, EndSend, and after that the queries and Read. Most steps
 * return 0 for success or a system error code, by way of ErrorUnless. Time-outs are remembered so
 * that Connect can apply them again to its new handle.
 */
#include "foundation/web/WinInetTransport.h"

#include <vector>

namespace
{
// WinINet takes a context of zero to mean that no status callbacks are wanted for the handle.
constexpr DWORD_PTR kContext = 1;

DWORD ErrorUnless(BOOL succeeded)
{
    if (succeeded)
        return 0;
    // A failure that sets no code still has to count as one.
    const DWORD error = GetLastError();
    return error ? error : ERROR_INTERNET_INTERNAL_ERROR;
}
} // namespace

DWORD WinInetTransport::OpenSession(const wchar_t* agent)
{
    // INTERNET_OPEN_TYPE_PRECONFIG takes the proxy settings configured for the system.
    m_session.Reset(InternetOpenW(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    return ErrorUnless(m_session.IsValid());
}

bool WinInetTransport::IsSystemConnected()
{
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0) != FALSE;
}

void WinInetTransport::SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs)
{
    // Kept as well as applied, because Connect needs the values again. Called before OpenSession,
    // it only stores them for later connections.
    m_timeouts = {connectMs, sendMs, receiveMs};
    ApplyTimeouts(m_session.Get());
}

void WinInetTransport::ApplyTimeouts(HINTERNET handle) const
{
    // InternetSetOptionW takes a pointer to non-const data, and this method is const, so the
    // values are copied to locals.
    DWORD connectMs = m_timeouts.connectMs;
    DWORD sendMs = m_timeouts.sendMs;
    DWORD receiveMs = m_timeouts.receiveMs;
    InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof(connectMs));
    InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &sendMs, sizeof(sendMs));
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof(receiveMs));
}

void WinInetTransport::CloseSession()
{
    // Children go before their parents: closing a WinINet parent handle also closes the handles
    // made from it, and the later Reset would then close a dead one.
    m_request.Reset();
    m_connection.Reset();
    m_session.Reset();
}

bool WinInetTransport::CheckConnection(const std::wstring& url)
{
    // The flag forces a real connection attempt. Only true or false comes back, so a caller that
    // wants the reason reads GetLastError at once.
    return InternetCheckConnectionW(url.c_str(), FLAG_ICC_FORCE_CONNECTION, 0) != FALSE;
}

DWORD WinInetTransport::Connect(const std::wstring& server, INTERNET_PORT port)
{
    // Needs an open session. INTERNET_FLAG_EXISTING_CONNECT lets WinINet reuse a connection with
    // the same properties.
    m_connection.Reset(InternetConnectW(m_session.Get(), server.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                        INTERNET_FLAG_EXISTING_CONNECT | INTERNET_FLAG_SECURE, kContext));
    // Some platforms do not hand the session's time-outs down to its connections.
    if (m_connection && m_timeouts.receiveMs)
        ApplyTimeouts(m_connection.Get());
    return ErrorUnless(m_connection.IsValid());
}

DWORD WinInetTransport::OpenRequest(const wchar_t* verb, const std::wstring& objectPath, const std::wstring& referrer)
{
    // Nothing fetched here belongs in the platform's shared cache: a patch,
    // refused ones too, would stay there byte for byte for anyone to read,
    // and an answer from the cache would be an answer the server never gave.
    constexpr DWORD kFlags =
        INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD;
    // With automatic redirects off, 301 and 302 reach the caller, who can then check the new
    // address itself.
    m_request.Reset(HttpOpenRequestW(m_connection.Get(), verb, objectPath.c_str(), L"HTTP/1.1", referrer.c_str(),
                                     nullptr, kFlags, kContext));
    return ErrorUnless(m_request.IsValid());
}

DWORD WinInetTransport::AddHeaders(const std::wstring& headers)
{
    // The two flags together replace a header that is already there and add one that is not. The
    // length is in characters.
    return ErrorUnless(HttpAddRequestHeadersW(m_request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
}

DWORD WinInetTransport::BeginSend(DWORD totalLength)
{
    INTERNET_BUFFERSW buffers = {};
    buffers.dwStructSize = sizeof(buffers);
    // The total is announced before any data; the body follows through Write, and EndSend
    // completes the request.
    buffers.dwBufferTotal = totalLength;
    return ErrorUnless(HttpSendRequestExW(m_request.Get(), &buffers, nullptr, 0, kContext));
}

DWORD WinInetTransport::Write(const char* data, DWORD size)
{
    DWORD written = 0;
    return ErrorUnless(InternetWriteFile(m_request.Get(), data, size, &written));
}

DWORD WinInetTransport::EndSend()
{
    return ErrorUnless(HttpEndRequestW(m_request.Get(), nullptr, 0, kContext));
}

DWORD WinInetTransport::Send()
{
    return ErrorUnless(HttpSendRequestW(m_request.Get(), nullptr, 0, nullptr, 0));
}

DWORD WinInetTransport::QueryStatus(DWORD& status)
{
    DWORD size = sizeof(status);
    // Set to 0 first, so that a failed query leaves a value which is no HTTP status.
    status = 0;
    return ErrorUnless(
        HttpQueryInfoW(m_request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
}

std::wstring WinInetTransport::QueryHeader(HttpHeader header)
{
    const DWORD level = header == HttpHeader::Location ? HTTP_QUERY_LOCATION : HTTP_QUERY_CONTENT_LOCATION;
    std::vector<wchar_t> value(256);
    for (;;)
    {
        // The size is in bytes both ways: 256 characters go in as 512. On success it comes back
        // without the terminating zero.
        DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (HttpQueryInfoW(m_request.Get(), level, value.data(), &size, nullptr))
            return std::wstring(value.data(), size / sizeof(wchar_t));
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        // When the buffer is too small, size holds the bytes needed: 1000 bytes give 501
        // characters, and the next round fits. A missing header ends the loop with an empty string
        // instead.
        value.resize(size / sizeof(wchar_t) + 1);
    }
}

DWORD WinInetTransport::QueryContentLength()
{
    DWORD length = 0;
    DWORD size = sizeof(length);
    // A missing length and a length of 0 both come back as 0, so callers treat 0 as unknown.
    if (!HttpQueryInfoW(m_request.Get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
        return 0;
    return length;
}

DWORD WinInetTransport::Read(char* buffer, DWORD size, DWORD& read)
{
    read = 0;
    return ErrorUnless(InternetReadFile(m_request.Get(), buffer, size, &read));
}

DWORD WinInetTransport::Close(UniqueInternetHandle& handle)
{
    // Nothing open is a success, so closing twice does no harm. Release gives up ownership, and
    // the handle is not closed again by its owner.
    if (!handle)
        return 0;
    // Closed here rather than by the owner, so that a failing close is reported.
    return ErrorUnless(InternetCloseHandle(handle.Release()));
}

DWORD WinInetTransport::CloseRequest()
{
    return Close(m_request);
}

DWORD WinInetTransport::CloseConnection()
{
    return Close(m_connection);
}
