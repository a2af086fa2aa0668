// A product's events brought to a window: they arrive on the window's thread
// in order with their index, only those the window asked for, progress once
// until taken; nothing reaches the window once it is gone, and the poster
// leaves the product's hosts when it dies.
#include "framework/gui/ProductEventPoster.h"

#include "platform/MessagePump.h"
#include "platform/WindowClass.h"
#include "platform/Wnd.h"
#include "tests/support/PumpWait.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr wchar_t kClass[] = L"AltivoProductEventWindow";
constexpr UINT kEventMessage = WM_APP + 21;

bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

#define REQUIRE_DISPLAY()                                                                                              \
    if (!HasDisplay())                                                                                                 \
    GTEST_SKIP() << "windows need a display"

// Keeps its hosts and calls them under one lock, as a product does.
class Machine : public INorviProductsMachine
{
  public:
    int Check(int, int, int) override { return 1; }
    int Resolve(int, int) override { return 1; }
    int Switch(int, int) override { return 1; }
    void Cancel(int) override {}
    int AddProductHost(CNorviProductHost* host, int) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (refuse)
            return 0;
        hosts.push_back(host);
        return 1;
    }
    void RemoveProductHost(CNorviProductHost* host) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::erase(hosts, host);
        ++removals;
    }
    bool IsBusy() override { return false; }
    bool IsProductBusy(int) override { return false; }
    CNorviProduct* GetProduct(int) override { return nullptr; }

    template <typename Event> void Deliver(Event event)
    {
        const std::lock_guard<std::mutex> hold(lock);
        for (CNorviProductHost* host : hosts)
            event(*host);
    }

    std::mutex lock;
    std::vector<CNorviProductHost*> hosts;
    int removals = 0;
    bool refuse = false;
};

struct Seen
{
    ProductEvent event;
    int index;
    DWORD thread;
    bool operator==(const Seen&) const = default;
};

class Listener : public CWnd
{
  public:
    explicit Listener(ProductEventPoster::Events events) : poster(*this, kEventMessage, events) {}

    bool Open()
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = ::DefWindowProcW;
        description.lpszClassName = kClass;
        RegisterWindowClassOnce(description);
        return CreateEx(0, kClass, L"events", WS_OVERLAPPED, RECT{0, 0, 40, 40}, nullptr);
    }

    std::vector<Seen> seen; // on the window's thread only
    ProductEventPoster poster;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kEventMessage)
            return CWnd::WindowProc(message, wParam, lParam);
        const ProductEventPoster::Event event = poster.Take(wParam, lParam);
        seen.push_back({event.event, event.index, GetCurrentThreadId()});
        return 0;
    }
};

template <typename Work> void OnWorker(Work work)
{
    std::thread(std::move(work)).join();
}

bool PumpUntil(const std::function<bool()>& condition)
{
    return TestSupport::PumpUntil(condition);
}
} // namespace

TEST(ProductEventPoster, EventsArriveOnTheWindowsThreadInOrderWithTheirIndex)
{
    REQUIRE_DISPLAY();
    Machine machine;
    Listener window(ProductEventPoster::Mask(
        {ProductEvent::kCheckBegin, ProductEvent::kCheckEnd, ProductEvent::kSolveEnd, ProductEvent::kProgress}));
    ASSERT_TRUE(window.Open());
    ASSERT_TRUE(window.poster.Register(&machine, 0));
    EXPECT_FALSE(window.poster.Register(&machine, 0)) << "once only";
    ASSERT_EQ(machine.hosts.size(), 1u);

    OnWorker([&] {
        machine.Deliver([](CNorviProductHost& host) {
            host.OnCheckBegin(nullptr, 2);
            // A burst of progress is one message until the window takes it.
            for (int i = 0; i < 50; ++i)
                (void)host.OnProgress(nullptr, 2);
            host.OnSwitchBegin(nullptr, 4); // not asked for
            host.OnCheckEnd(nullptr, 2);
            host.OnSolveEnd(nullptr, -1);
        });
    });
    const DWORD ui = GetCurrentThreadId();
    ASSERT_TRUE(PumpUntil([&] { return window.seen.size() == 4; }));
    TestSupport::PumpFor(100);
    const std::vector<Seen> expected = {{ProductEvent::kCheckBegin, 2, ui},
                                        {ProductEvent::kProgress, 2, ui},
                                        {ProductEvent::kCheckEnd, 2, ui},
                                        {ProductEvent::kSolveEnd, -1, ui}};
    EXPECT_EQ(window.seen, expected);

    // Taken, the next progress is posted again.
    OnWorker([&] { machine.Deliver([](CNorviProductHost& host) { (void)host.OnProgress(nullptr, 3); }); });
    ASSERT_TRUE(PumpUntil([&] { return window.seen.size() == 5; }));
    EXPECT_EQ(window.seen.back(), (Seen{ProductEvent::kProgress, 3, ui}));
    window.DestroyWindow();
}

TEST(ProductEventPoster, NothingReachesAGoneWindowAndThePosterLeavesTheProductWhenItDies)
{
    REQUIRE_DISPLAY();
    Machine machine;
    {
        Listener window(ProductEventPoster::Mask({ProductEvent::kCheckEnd, ProductEvent::kProgress}));
        ASSERT_TRUE(window.Open());
        ASSERT_TRUE(window.poster.Register(&machine, 0));
        // Waiting in the queue when the window goes, or sent after: neither is delivered, not even
        // to the window the same object opens next.
        OnWorker([&] { machine.Deliver([](CNorviProductHost& host) { host.OnCheckEnd(nullptr, 1); }); });
        window.DestroyWindow();
        OnWorker([&] {
            machine.Deliver([](CNorviProductHost& host) {
                host.OnCheckEnd(nullptr, 2);
                (void)host.OnProgress(nullptr, 2);
            });
        });
        ASSERT_TRUE(window.Open());
        TestSupport::PumpFor(300);
        EXPECT_TRUE(window.seen.empty());
        // A progress dropped with the window did not block the next one.
        OnWorker([&] { machine.Deliver([](CNorviProductHost& host) { (void)host.OnProgress(nullptr, 5); }); });
        ASSERT_TRUE(PumpUntil([&] { return window.seen.size() == 1; }));
        window.DestroyWindow();
    }
    EXPECT_TRUE(machine.hosts.empty());
    EXPECT_EQ(machine.removals, 1);

    // A machine that does not take the host is not asked to remove it.
    machine.refuse = true;
    {
        Listener window(0);
        EXPECT_FALSE(window.poster.Register(&machine, 0));
        EXPECT_FALSE(window.poster.IsRegistered());
    }
    EXPECT_EQ(machine.removals, 1);
}
