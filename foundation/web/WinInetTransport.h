/*
 * Declares the WinINet transport, which owns its session, connection and request handles and keeps
 * the time-outs between calls.
 */
#pragma once
// IHttpTransport on the Windows Internet API.
#include "foundation/web/HttpTransport.h"

#include "platform/Handles.h"

class WinInetTransport : public IHttpTransport
{
  public:
    DWORD OpenSession(const wchar_t* agent) override;
    bool HasSession() const override { return m_session.IsValid(); }
    bool IsSystemConnected() override;
    void SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs) override;
    void CloseSession() override;
    bool CheckConnection(const std::wstring& url) override;

    DWORD Connect(const std::wstring& server, INTERNET_PORT port) override;
    DWORD OpenRequest(const wchar_t* verb, const std::wstring& objectPath, const std::wstring& referrer) override;
    DWORD AddHeaders(const std::wstring& headers) override;
    DWORD BeginSend(DWORD totalLength) override;
    DWORD Write(const char* data, DWORD size) override;
    DWORD EndSend() override;
    DWORD Send() override;
    DWORD QueryStatus(DWORD& status) override;
    std::wstring QueryHeader(HttpHeader header) override;
    DWORD QueryContentLength() override;
    DWORD Read(char* buffer, DWORD size, DWORD& read) override;
    DWORD CloseRequest() override;
    DWORD CloseConnection() override;

  private:
    // Milliseconds, as last given to SetTimeouts. A receiveMs of 0 makes Connect leave the new
    // connection's time-outs alone.
    struct Timeouts
    {
        DWORD connectMs = 0;
        DWORD sendMs = 0;
        DWORD receiveMs = 0;
    };
    // Empties the handle passed in, whether or not the system's close succeeds.
    static DWORD Close(UniqueInternetHandle& handle);
    void ApplyTimeouts(HINTERNET handle) const;

    Timeouts m_timeouts;

    // The order of these three matters: members are destroyed in reverse, so the request goes
    // first, then the connection, then the session they were made from.
    UniqueInternetHandle m_session;
    UniqueInternetHandle m_connection;
    UniqueInternetHandle m_request;
};
