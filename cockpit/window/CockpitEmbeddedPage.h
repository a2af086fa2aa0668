#pragma once
// The embedded web page's hand-over from the host's threads to the pop-up's:
// the address to show (under its own lock, the newest wins), the link message
// to show instead when no page can be rendered, and what the cockpit learnt
// about the machine's browser engine.
//
//   page.Store(address, linkMessage);        // host thread, then message 2263 to the pop-up
//   auto request = page.Take();              // window thread: show it, or queue request->fallback
//   page.MarkEngineMissing();                // never tried again while the cockpit lives
#include "cockpit/window/CockpitQueue.h"
#include "foundation/web/WebBrowser2.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace cockpit
{
struct CockpitPageRequest
{
    std::wstring address;
    // The item as a link message, for a machine without a browser engine.
    std::unique_ptr<CockpitOwnedMessage> fallback;
};

class CockpitEmbeddedPage
{
  public:
    // An address a page wanted to open in a new window.
    using OpenAddress = std::function<void(const std::wstring& address)>;

    // Before the window thread starts: where the browser comes from and who opens new windows' addresses.
    void Configure(WebBrowserEngine engine, OpenAddress openAddress);

    void Store(std::wstring address, std::unique_ptr<CockpitOwnedMessage> fallback);
    [[nodiscard]] std::unique_ptr<CockpitPageRequest> Take();

    [[nodiscard]] bool EngineMissing() const { return m_engineMissing.load(); }
    void MarkEngineMissing() { m_engineMissing = true; }
    [[nodiscard]] const WebBrowserEngine& Engine() const { return m_engine; }
    void OpenNewWindow(const std::wstring& address) const;

  private:
    std::mutex m_lock;
    std::unique_ptr<CockpitPageRequest> m_pending;
    std::atomic<bool> m_engineMissing{false};
    WebBrowserEngine m_engine;
    OpenAddress m_openAddress;
};
} // namespace cockpit
