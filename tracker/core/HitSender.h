#pragma once
// How a request leaves: one GET of a collector URL, or one POST. The real sender is the
// system's HTTPS client; tests put a recorder in its place.
#include "foundation/web/HttpTransport.h"

#include <memory>
#include <string>

namespace tracker
{
enum class PostResult
{
    Sent,    // any HTTP answer
    Offline, // the system has no Internet connection
    Failed,  // anything else
};

class IHitSender
{
  public:
    virtual ~IHitSender() = default;
    // True when the collector gave any HTTP answer: what it answered is not
    // the tracker's business, only that the hit arrived.
    [[nodiscard]] virtual bool Send(const std::wstring& url, const std::wstring& userAgent) = 0;
    // A POST of the body as UTF-8 text.
    [[nodiscard]] virtual PostResult Post(const std::wstring& url, const std::wstring& body,
                                          const std::wstring& userAgent) = 0;
};

// The HTTPS client with the tracker's short time-outs (5 s to connect, 1 s to
// send and to receive), so a silent collector never holds a worker long.
std::unique_ptr<IHitSender> MakeHttpsHitSender();
// The same over another platform side (tests: a system without connection).
std::unique_ptr<IHitSender> MakeHttpsHitSender(std::unique_ptr<IHttpTransport> transport);
} // namespace tracker
