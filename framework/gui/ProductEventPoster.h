#pragma once
// A product's events brought over to a window: each one the window asked for
// arrives there as one posted message, wParam the event, lParam the index.
//
//   class CMyTile : public CZoCtrl
//   {
//       ProductEventPoster m_events{*this, kProductEvent, ProductEventPoster::Mask({ProductEvent::kCheckEnd})};
//   };
//   m_events.Register(machine, productIndex);       // any time: what comes before the window is dropped
//   case kProductEvent: { const ProductEventPoster::Event e = m_events.Take(wParam, lParam); ... }
//
// Events arrive on the threads that run the work; the poster only posts, so
// the window's thread applies every rule. It leaves the product's hosts when
// it is destroyed (or Unregister is called), and an event in delivery has
// returned by then; what it posts after the window is gone is dropped by the
// window layer. Progress is posted once until the window has taken it: a run
// that reports fast does not fill the window's queue.
#include "framework/include/ProductHostInterfaces.h"

#include "platform/Wnd.h"

#include <atomic>
#include <initializer_list>

enum class ProductEvent : WPARAM
{
    kLoadBegin,
    kLoadEnd,
    kCheckBegin,
    kCheckEnd,
    kSwitchBegin,
    kSwitchEnd,
    kSolveBegin,
    kSolveEnd,
    kProgress,
    kNotify,
};

class ProductEventPoster final : public CNorviProductHost
{
  public:
    using Events = unsigned;
    struct Event
    {
        ProductEvent event;
        int index; // the sub-module; -1 the whole product (and for load and notify)
    };

    [[nodiscard]] static constexpr Events Mask(std::initializer_list<ProductEvent> events)
    {
        Events mask = 0;
        for (const ProductEvent event : events)
            mask |= 1u << static_cast<unsigned>(event);
        return mask;
    }

    ProductEventPoster(CWnd& window, UINT message, Events events);
    ~ProductEventPoster() override;
    ProductEventPoster(const ProductEventPoster&) = delete;
    ProductEventPoster& operator=(const ProductEventPoster&) = delete;

    // Follows a product (an index outside the machine's list: every product);
    // false when the machine would not take the host. Once only.
    bool Register(INorviProductsMachine* machine, int product);
    // Leaves the product's hosts; returns once an event in delivery has returned.
    void Unregister();
    [[nodiscard]] bool IsRegistered() const { return m_machine != nullptr; }

    // On the window's thread, for each posted message.
    Event Take(WPARAM wParam, LPARAM lParam);

    void OnLoadBegin(CNorviProduct*) override { Post(ProductEvent::kLoadBegin, -1); }
    void OnLoadEnd(CNorviProduct*) override { Post(ProductEvent::kLoadEnd, -1); }
    void OnCheckBegin(CNorviProduct*, int index) override { Post(ProductEvent::kCheckBegin, index); }
    void OnCheckEnd(CNorviProduct*, int index) override { Post(ProductEvent::kCheckEnd, index); }
    void OnSwitchBegin(CNorviProduct*, int index) override { Post(ProductEvent::kSwitchBegin, index); }
    void OnSwitchEnd(CNorviProduct*, int index) override { Post(ProductEvent::kSwitchEnd, index); }
    void OnSolveBegin(CNorviProduct*, int index) override { Post(ProductEvent::kSolveBegin, index); }
    void OnSolveEnd(CNorviProduct*, int index) override { Post(ProductEvent::kSolveEnd, index); }
    int OnProgress(CNorviProduct*, int index) override;
    void OnNotify(CNorviProduct*) override { Post(ProductEvent::kNotify, -1); }

  private:
    void Post(ProductEvent event, int index);

    CWnd& m_window;
    UINT m_message;
    Events m_events;
    INorviProductsMachine* m_machine = nullptr;
    std::atomic<bool> m_progressPosted{false};
};
