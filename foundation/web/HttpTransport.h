#pragma once
// The platform side of the HTTP communicator: one Internet session and, at a
// time, one connection and one request on it. Calls that the platform answers
// with an Internet error return that error code (0 on success) instead of
// raising it. The Windows Internet API implementation is WinInetTransport;
// tests put their own in front of it for failures a server cannot produce.
#include <windows.h>

#include <wininet.h>

#include <string>

enum class HttpHeader
{
    ContentLocation,
    Location,
};

class IHttpTransport
{
  public:
    virtual ~IHttpTransport() = default;

    // Session: created once, with the system's proxy settings.
    [[nodiscard]] virtual DWORD OpenSession(const wchar_t* agent) = 0;
    [[nodiscard]] virtual bool HasSession() const = 0;
    [[nodiscard]] virtual bool IsSystemConnected() = 0;
    virtual void SetTimeouts(DWORD connectMs, DWORD sendMs, DWORD receiveMs) = 0;
    virtual void CloseSession() = 0;
    // Opens (and closes again) a connection to the URL's host and port.
    [[nodiscard]] virtual bool CheckConnection(const std::wstring& url) = 0;

    // One request, always over TLS, never redirected by the platform and never
    // written to or answered from its cache.
    [[nodiscard]] virtual DWORD Connect(const std::wstring& server, INTERNET_PORT port) = 0;
    [[nodiscard]] virtual DWORD OpenRequest(const wchar_t* verb, const std::wstring& objectPath,
                                            const std::wstring& referrer) = 0;
    [[nodiscard]] virtual DWORD AddHeaders(const std::wstring& headers) = 0;
    // A request with a body: begin with the total length, write, end.
    [[nodiscard]] virtual DWORD BeginSend(DWORD totalLength) = 0;
    [[nodiscard]] virtual DWORD Write(const char* data, DWORD size) = 0;
    [[nodiscard]] virtual DWORD EndSend() = 0;
    // A request without body.
    [[nodiscard]] virtual DWORD Send() = 0;
    [[nodiscard]] virtual DWORD QueryStatus(DWORD& status) = 0;
    // Empty when the answer has no such header.
    virtual std::wstring QueryHeader(HttpHeader header) = 0;
    // 0 when the answer has no Content-Length.
    virtual DWORD QueryContentLength() = 0;
    // read is 0 at the end of the answer.
    [[nodiscard]] virtual DWORD Read(char* buffer, DWORD size, DWORD& read) = 0;
    [[nodiscard]] virtual DWORD CloseRequest() = 0;
    [[nodiscard]] virtual DWORD CloseConnection() = 0;
};
