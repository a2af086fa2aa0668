#pragma once
// An answer of the web tests' local server that waits until the test lets it
// go: a request with Query() in its query waits at the server (a download
// after its first piece), so what a test looks at while it runs cannot have
// ended already on a slow machine. The object lets it go when it ends, so a
// test that failed half way leaves no request waiting.
#include "foundation/web/ZoHTTPComunicator.h"
#include "tests/foundation/WebTestServer.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace TestSupport
{
class HeldAnswer
{
  public:
    HeldAnswer() : m_key(NewKey()) {}
    ~HeldAnswer() { Release(); }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    // "hold=<key>", for a request's query.
    [[nodiscard]] std::wstring Query() const { return L"hold=" + m_key; }
    // The held requests answer, and no later one waits.
    void Release() const { (void)Ask(L"/release/"); }
    // One more piece of a held trickle goes.
    void Step() const { (void)Ask(L"/step/"); }
    // How many requests wait at the server now.
    [[nodiscard]] int Waiting() const { return _wtoi(Ask(L"/held/").GetString()); }

  private:
    static std::wstring NewKey()
    {
        static std::atomic<int> counter{0};
        return L"held" + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(GetTickCount64()) + L"x" +
               std::to_wstring(++counter);
    }
    CString Ask(const wchar_t* route) const
    {
        CZoHTTPComunicator http;
        return http.GetText(WebTest::Url((route + m_key).c_str()), WebTest::ServerPort());
    }

    std::wstring m_key;
};
} // namespace TestSupport
