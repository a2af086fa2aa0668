/*
 * Carries product callbacks to a window as posted messages. Register attaches it to one machine,
 * the callbacks post the events chosen in the mask, and the window's handler unpacks each message
 * with Take, which also lets the next progress through.
 */
#include "framework/gui/ProductEventPoster.h"

ProductEventPoster::ProductEventPoster(CWnd& window, UINT message, Events events)
    : m_window(window), m_message(message), m_events(events)
{
}

ProductEventPoster::~ProductEventPoster()
{
    Unregister();
}

bool ProductEventPoster::Register(INorviProductsMachine* machine, int product)
{
    // m_machine doubles as the registered mark, so a second Register fails until Unregister.
    if (machine == nullptr || m_machine != nullptr)
        return false;
    if (machine->AddProductHost(this, product) <= 0)
        return false;
    m_machine = machine;
    return true;
}

void ProductEventPoster::Unregister()
{
    if (m_machine == nullptr)
        return;
    m_machine->RemoveProductHost(this);
    m_machine = nullptr;
}

ProductEventPoster::Event ProductEventPoster::Take(WPARAM wParam, LPARAM lParam)
{
    const auto event = static_cast<ProductEvent>(wParam);
    // Cleared on taking, so progress arriving while the window handles this one posts anew.
    if (event == ProductEvent::kProgress)
        m_progressPosted = false;
    return {event, static_cast<int>(lParam)};
}

int ProductEventPoster::OnProgress(CNorviProduct*, int index)
{
    // The mask is tested first, so unwanted progress never sets the flag; exchange lets just one
    // of several threads post.
    if ((m_events & Mask({ProductEvent::kProgress})) != 0 && !m_progressPosted.exchange(true))
    {
        // Not delivered: the next progress tries again.
        if (!m_window.PostFromAnyThread(m_message, static_cast<WPARAM>(ProductEvent::kProgress),
                                        static_cast<LPARAM>(index)))
            m_progressPosted = false;
    }
    return 1;
}

void ProductEventPoster::Post(ProductEvent event, int index)
{
    // Unlike progress, these events are neither merged nor retried.
    if ((m_events & Mask({event})) != 0)
        (void)m_window.PostFromAnyThread(m_message, static_cast<WPARAM>(event), static_cast<LPARAM>(index));
}
