/*
 * Sends tracker requests through one HTTP client that the sender owns and reuses for its GETs and
 * POSTs. Both paths first split the port off the address, then set the user agent, make the
 * request and turn the client's state into a result. An address that the split refuses fails
 * before the client is touched.
 */
#include "tracker/core/HitSender.h"

#include "foundation/web/WinInetTransport.h"
#include "foundation/web/ZoHTTPComunicator.h"
#include "tracker/core/HitRules.h"

#include <utility>

namespace tracker
{
namespace
{
constexpr DWORD kConnectMs = 5000;
constexpr DWORD kTransferMs = 1000;

class HttpsHitSender final : public IHitSender
{
  public:
    // A null transport selects the WinINet one; the factory without arguments relies on this.
    explicit HttpsHitSender(std::unique_ptr<IHttpTransport> transport)
        : m_client(transport ? std::move(transport) : std::make_unique<WinInetTransport>())
    {
        m_client.SetTimeouts(kConnectMs, kTransferMs, kTransferMs);
    }

    bool Send(const std::wstring& url, const std::wstring& userAgent) override
    {
        std::wstring withoutPort;
        INTERNET_PORT port = 0;
        if (!HitRules::SplitHttpsEndpoint(url, withoutPort, port))
            return false;
        m_client.SetHeaders(CString(), CString(), CString(userAgent.c_str()));
        CString requestUrl(withoutPort.c_str());
        std::string answer;
        DWORD size = 0;
        m_client.SendRequest(&answer, &size, requestUrl, nullptr, 0, port);
        const int state = m_client.GetState();
        // A state of 100 or more counts as an HTTP answer, so a 404 or a 500 is a success here and
        // causes no second try.
        return state == CZoHTTPComunicator::kStateOk || state >= 100;
    }

    PostResult Post(const std::wstring& url, const std::wstring& body, const std::wstring& userAgent) override
    {
        std::wstring withoutPort;
        INTERNET_PORT port = 0;
        if (!HitRules::SplitHttpsEndpoint(url, withoutPort, port))
            return PostResult::Failed;
        m_client.SetHeaders(CString(), CString(), CString(userAgent.c_str()));
        (void)m_client.PostText(CString(withoutPort.c_str()), CString(body.c_str()), -1, port, true);
        const int state = m_client.GetState();
        // Asked first, because the test below can only tell Sent from Failed.
        if (state == CZoHTTPComunicator::kStateOffline)
            return PostResult::Offline;
        return state == CZoHTTPComunicator::kStateOk || state >= 100 ? PostResult::Sent : PostResult::Failed;
    }

  private:
    CZoHTTPComunicator m_client;
};
} // namespace

std::unique_ptr<IHitSender> MakeHttpsHitSender()
{
    return std::make_unique<HttpsHitSender>(nullptr);
}

std::unique_ptr<IHitSender> MakeHttpsHitSender(std::unique_ptr<IHttpTransport> transport)
{
    return std::make_unique<HttpsHitSender>(std::move(transport));
}
} // namespace tracker
