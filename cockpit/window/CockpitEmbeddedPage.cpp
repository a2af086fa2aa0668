/*
 * Passes page requests between threads through a single locked slot, and forwards new-window
 * addresses to the configured handler if there is one.
 */
#include "cockpit/window/CockpitEmbeddedPage.h"

#include <utility>

namespace cockpit
{
void CockpitEmbeddedPage::Configure(WebBrowserEngine engine, OpenAddress openAddress)
{
    m_engine = engine;
    m_openAddress = std::move(openAddress);
}

void CockpitEmbeddedPage::Store(std::wstring address, std::unique_ptr<CockpitOwnedMessage> fallback)
{
    auto request = std::make_unique<CockpitPageRequest>();
    request->address = std::move(address);
    request->fallback = std::move(fallback);
    const std::lock_guard<std::mutex> hold(m_lock);
    // A request nobody took is destroyed here, together with its fallback message, while the lock
    // is held.
    m_pending = std::move(request);
}

std::unique_ptr<CockpitPageRequest> CockpitEmbeddedPage::Take()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    // Moving from the unique_ptr leaves it null, so a second Take before the next Store returns
    // null.
    return std::move(m_pending);
}

void CockpitEmbeddedPage::OpenNewWindow(const std::wstring& address) const
{
    if (m_openAddress)
        m_openAddress(address);
}
} // namespace cockpit
