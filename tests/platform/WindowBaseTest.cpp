// The window base: a handler's exception never leaves the window or dialog
// procedure, and the object lets go of its window when the window is gone.
#include "platform/Dialog.h"
#include "platform/Wnd.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
constexpr UINT kTestDialog = 100; // WindowBaseTests.rc
// This and kEnd sit above WM_APP, which ProbeWindow answers itself, so the three message numbers
// never collide.
constexpr UINT kThrow = WM_APP + 1;
constexpr UINT kEnd = WM_APP + 2;
constexpr wchar_t kClassName[] = L"AltivoWindowBaseTest";

bool HasDisplay()
{
    // With no buffer the call returns the size it would need, terminator included; an unset
    // variable gives 0.
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself:
// inside a helper it would leave only the helper and the test would run on.
#define REQUIRE_DISPLAY()                                                                                              \
    if (!HasDisplay())                                                                                                 \
    GTEST_SKIP() << "windows need a display"

class ProbeWindow : public CWnd
{
  public:
    int handled = 0;
    int afterDestroy = 0;
    // Starts out true, so the false that a test expects can only come from PostNcDestroy having
    // run with the handle already cleared.
    bool boundAfterDestroy = true;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kThrow)
            throw std::runtime_error("handler failed");
        if (message == WM_APP)
        {
            ++handled;
            return 7;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override
    {
        ++afterDestroy;
        boundAfterDestroy = GetSafeHwnd() != nullptr;
    }
};

HWND CreateProbe(ProbeWindow& window)
{
    // Registered on the first call only and kept for later tests, because registering the same
    // class name a second time in one module fails.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = CWnd::WndProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassW(&windowClass);
    }();
    if (!registered)
        return nullptr;
    const RECT rect{0, 0, 100, 100};
    return window.CreateEx(0, kClassName, L"probe", WS_OVERLAPPED, rect, nullptr) ? window.GetSafeHwnd() : nullptr;
}

class ProbeDialog : public CDialog
{
  public:
    ProbeDialog() : CDialog(kTestDialog) {}
    bool initialised = false;
    HWND seen = nullptr;

  protected:
    BOOL OnInitDialog() override
    {
        initialised = true;
        // The handle is stored and both messages are posted before the throw, since nothing after
        // it runs. Without kEnd nothing here would end the modal loop and DoModal would not
        // return.
        seen = GetSafeHwnd();
        // Both arrive once the modal loop runs: the first throws, the second ends the dialog.
        ::PostMessageW(seen, kThrow, 0, 0);
        ::PostMessageW(seen, kEnd, 0, 0);
        throw std::runtime_error("initialisation failed");
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kThrow)
            throw std::logic_error("handler failed");
        if (message == kEnd)
        {
            // 42 comes back from DoModal; it differs from IDOK, IDCANCEL and the failure values 0
            // and -1, so it proves that this call ended the dialog.
            EndDialog(42);
            return TRUE;
        }
        return CDialog::WindowProc(message, wParam, lParam);
    }
};
} // namespace

TEST(WindowBase, AThrowingHandlerAnswersAndTheWindowLivesOn)
{
    REQUIRE_DISPLAY();
    ProbeWindow window;
    const HWND handle = CreateProbe(window);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), &window);

    // The throw is answered with 0. The 7 that follows shows that the same window still reaches
    // the same object afterwards.
    EXPECT_EQ(SendMessageW(handle, kThrow, 0, 0), 0);
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 7);
    EXPECT_EQ(window.handled, 1);
    EXPECT_TRUE(window.DestroyWindow());
}

TEST(WindowBase, DestroyingTheWindowUnbindsTheObjectBeforeItsCleanup)
{
    REQUIRE_DISPLAY();
    ProbeWindow window;
    const HWND handle = CreateProbe(window);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(window.DestroyWindow());
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
    EXPECT_EQ(window.afterDestroy, 1);
    EXPECT_FALSE(window.boundAfterDestroy);
    EXPECT_FALSE(window.DestroyWindow()) << "nothing is left to destroy";
}

TEST(WindowBase, AWindowThatOutlivesItsObjectNoLongerReachesIt)
{
    REQUIRE_DISPLAY();
    // Declared outside the inner block so that the handle outlives the ProbeWindow, whose
    // destructor runs at the closing brace while the window still exists.
    HWND handle = nullptr;
    {
        ProbeWindow window;
        handle = CreateProbe(window);
        ASSERT_NE(handle, nullptr);
    }
    EXPECT_EQ(CWnd::FromHandlePermanent(handle), nullptr);
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 0) << "the default procedure answers";
    EXPECT_TRUE(DestroyWindow(handle));
}

TEST(DialogBase, ThrowingHandlersNeitherEscapeNorEndTheModalLoop)
{
    REQUIRE_DISPLAY();
    ProbeDialog dialog;
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(dialog.initialised);
    // Checked before the map lookup below, which would prove nothing about the dialog if the
    // stored handle were null.
    EXPECT_NE(dialog.seen, nullptr);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "unbound once the dialog is gone";
    EXPECT_EQ(CWnd::FromHandlePermanent(dialog.seen), nullptr);
}
