// Other threads reach a window only by posting: jobs run on the window's
// thread in the order they were posted, nothing posted reaches a window that
// is gone (nor the window that gets its handle next), and a call that acts on
// the window from another thread leaves a trace line.
#include "tests/platform/LayerTestSupport.h"

#include "platform/MessagePump.h"
#include "platform/WindowClass.h"
#include "platform/Wnd.h"

#include "tests/support/PumpWait.h"
#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr wchar_t kJobsClass[] = L"AltivoLayerJobs";
constexpr UINT kNote = WM_APP + 11;
constexpr int kLongest = 500;

// Counts the private message it is posted; the jobs record themselves.
class Target : public CWnd
{
  public:
    int notes = 0;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kNote)
        {
            ++notes;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool Create(CWnd& window)
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = ::DefWindowProcW;
    description.lpszClassName = kJobsClass;
    RegisterWindowClassOnce(description);
    return window.CreateEx(0, kJobsClass, L"jobs", WS_OVERLAPPED, RECT{0, 0, 50, 50}, nullptr);
}

template <typename Work> void OnWorker(Work work)
{
    std::thread worker(std::move(work));
    worker.join();
}
} // namespace

TEST(UiThread, JobsPostedFromAWorkerRunOnTheWindowsThreadInOrder)
{
    REQUIRE_DISPLAY();
    Target window;
    ASSERT_TRUE(Create(window));
    constexpr int kJobs = 200;
    std::vector<std::pair<int, DWORD>> ran; // touched on this thread only
    OnWorker([&] {
        for (int i = 0; i < kJobs; ++i)
            window.PostToUi([&ran, i] { ran.emplace_back(i, GetCurrentThreadId()); });
        // A message posted after the jobs comes after them too.
        EXPECT_TRUE(window.PostFromAnyThread(kNote));
    });
    ASSERT_TRUE(LayerTest::PumpUntil([&] { return window.notes == 1; }));
    ASSERT_EQ(ran.size(), static_cast<size_t>(kJobs));
    for (int i = 0; i < kJobs; ++i)
    {
        EXPECT_EQ(ran[i].first, i);
        EXPECT_EQ(ran[i].second, GetCurrentThreadId());
    }

    // A job posted by a job runs after the ones already waiting.
    std::vector<int> order;
    window.PostToUi([&] {
        order.push_back(1);
        window.PostToUi([&] { order.push_back(3); });
    });
    window.PostToUi([&] { order.push_back(2); });
    ASSERT_TRUE(LayerTest::PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    window.DestroyWindow();
}

// A window whose every message posts the next one, as a worker that posts
// faster than the window's thread keeps up: the pump returns all the same.
TEST(UiThread, PendingMessagesRunWithoutWaitingForThoseThatArriveMeanwhile)
{
    REQUIRE_DISPLAY();
    class Chain : public CWnd
    {
      public:
        int handled = 0;

      protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message != kNote)
                return CWnd::WindowProc(message, wParam, lParam);
            Sleep(3);
            if (++handled < kLongest)
                PostFromAnyThread(kNote);
            return 0;
        }
    };
    Chain window;
    ASSERT_TRUE(Create(window));
    TestSupport::PumpFor(100);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(window.PostFromAnyThread(kNote));
    PumpPendingMessages();
    // A tenth of a second's worth at most (each takes 3 ms, many more on a loaded machine); a pump that ran
    // the chain to its end would have handled all of it.
    EXPECT_GE(window.handled, 1);
    EXPECT_LT(window.handled, kLongest / 2);
    ASSERT_TRUE(LayerTest::PumpUntil([&] { return window.handled >= kLongest; }));
    window.DestroyWindow();
}

TEST(UiThread, NothingPostedReachesADestroyedWindowOrTheOneThatFollowsIt)
{
    REQUIRE_DISPLAY();
    Target window;
    ASSERT_TRUE(Create(window));
    int ran = 0;
    // Waiting when the window goes: dropped.
    OnWorker([&] { window.PostToUi([&ran] { ++ran; }); });
    window.DestroyWindow();
    // Posted after: dropped at once, the message refused.
    OnWorker([&] {
        window.PostToUi([&ran] { ++ran; });
        EXPECT_FALSE(window.PostFromAnyThread(kNote));
    });
    // The same object bound to a new window (the system may hand out the old handle again).
    ASSERT_TRUE(Create(window));
    TestSupport::PumpFor(300);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(window.notes, 0);

    // A job that destroys the window ends the run: the next is dropped.
    window.PostToUi([&] { window.DestroyWindow(); });
    window.PostToUi([&ran] { ++ran; });
    ASSERT_TRUE(LayerTest::PumpUntil([&] { return window.GetSafeHwnd() == nullptr; }));
    TestSupport::PumpFor(300);
    EXPECT_EQ(ran, 0);
}

TEST(UiThread, AWindowCallFromAnotherThreadWritesATraceLine)
{
    REQUIRE_DISPLAY();
    Target window;
    ASSERT_TRUE(Create(window));
    const struct
    {
        const wchar_t* call;
        std::function<void()> make;
    } cases[] = {
        {L"KillTimer", [&] { window.KillTimer(99); }},
        // A raw post from a worker may reach whatever window has the handle by then.
        {L"PostMessage", [&] { window.PostMessage(kNote); }},
    };
    for (const auto& c : cases)
    {
        const TestSupport::TraceLogWatch onOwnThread;
        c.make();
        EXPECT_FALSE(onOwnThread.OwnLinesContain(std::wstring(c.call) + L" on window")) << c.call;

        const TestSupport::TraceLogWatch watch;
        DWORD worker = 0;
        OnWorker([&] {
            worker = GetCurrentThreadId();
            c.make();
        });
        EXPECT_TRUE(LayerTest::PumpUntil([&] {
            return watch.OwnLinesContain(std::wstring(c.call) + L" on window") &&
                   watch.OwnLinesContain(L"from thread " + std::to_wstring(worker) + L", not its own thread " +
                                         std::to_wstring(GetCurrentThreadId()));
        })) << c.call
            << " " << std::wstring(watch.NewText()).c_str();
    }

    // The posts made for other threads write nothing: they are the way a worker reaches a window.
    const int notesBefore = window.notes;
    const TestSupport::TraceLogWatch quiet;
    OnWorker([&] {
        EXPECT_TRUE(window.PostFromAnyThread(kNote));
        window.PostToUi([] {});
    });
    ASSERT_TRUE(LayerTest::PumpUntil([&] { return window.notes == notesBefore + 1; }));
    EXPECT_FALSE(quiet.OwnLinesContain(L"not its own thread")) << std::wstring(quiet.NewText()).c_str();
    window.DestroyWindow();
}
