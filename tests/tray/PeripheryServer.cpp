/*
 * Asks the test server how many requests carried a tag, and makes tags from process id, tick count
 * and a counter.
 */
#include "tests/tray/PeripheryServer.h"

#include "foundation/web/ZoHTTPComunicator.h"
#include "tests/foundation/WebTestServer.h"

#include <atomic>

int CountedRequests(const std::wstring& tag, INTERNET_PORT port)
{
    CZoHTTPComunicator http;
    const CString answer = http.PostText(WebTest::Url((L"/calls/" + tag).c_str()), CString(), 0, port, true);
    // An answer that does not start with a number counts as 0.
    return _wtoi(answer.GetString());
}

std::wstring UniqueTag(const wchar_t* prefix)
{
    static std::atomic<int> counter{0};
    return std::wstring(prefix) + std::to_wstring(GetCurrentProcessId()) + L"x" + std::to_wstring(GetTickCount64()) +
           L"x" + std::to_wstring(++counter);
}
