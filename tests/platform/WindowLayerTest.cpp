// The window layer: one window procedure feeding virtual handlers, default
// processing through the window's own procedure, temporary wrappers for
// foreign windows, timers, and window classes whose refusal is thrown from the
// creating call only.
#include "tests/platform/LayerTestSupport.h"

#include "platform/PlatformString.h"
#include "platform/WindowClass.h"
#include "platform/Wnd.h"

#include "tests/support/TraceLogWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kPlainClass[] = L"AltivoLayerPlain";   // DefWindowProc: the layer subclasses it
constexpr wchar_t kAnswerClass[] = L"AltivoLayerAnswer"; // its own procedure answers kAsk with 42
constexpr UINT kAsk = WM_APP + 7;
constexpr UINT_PTR kTimerId = 5;

LRESULT CALLBACK AnswerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // DefWindowProcW answers an application message with 0, so 42 can only have come through this
    // procedure.
    return message == kAsk ? 42 : DefWindowProcW(window, message, wParam, lParam);
}

// Several tests call this, possibly in one process, which relies on RegisterWindowClassOnce
// accepting a name it has registered before.
void RegisterTestClasses()
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = ::DefWindowProcW;
    description.lpszClassName = kPlainClass;
    description.style = CS_DBLCLKS;
    RegisterWindowClassOnce(description);
    // The same description is used again with only the procedure and the name changed, so the
    // second class has CS_DBLCLKS as well.
    description.lpfnWndProc = AnswerProc;
    description.lpszClassName = kAnswerClass;
    RegisterWindowClassOnce(description);
}

// Records which handler saw what.
class Recorder : public CWnd
{
  public:
    // One text entry for each recorded call, in order of arrival, with the arguments written into
    // it: "size 200x150", "key 39 3", "timer 5". A change of wording here must be matched in the
    // tests, which look for whole entries.
    std::vector<std::wstring> seen;
    CPoint lastPoint;
    short lastDelta = 0;
    HWND windowInOnCreate = nullptr;
    bool refuseCreation = false;
    int destroyed = 0;
    int afterDestroy = 0;

  protected:
    int OnCreate(CREATESTRUCTW* create) override
    {
        windowInOnCreate = m_hWnd;
        seen.push_back(L"create");
        // A -1 from WM_CREATE makes the system destroy the new window and the creating call fail.
        // The entry is pushed first, so a test can tell a refusal from a handler that never ran.
        return refuseCreation ? -1 : CWnd::OnCreate(create);
    }
    void OnDestroy() override
    {
        ++destroyed;
        CWnd::OnDestroy();
    }
    void PostNcDestroy() override { ++afterDestroy; }
    void OnSize(UINT type, int cx, int cy) override
    {
        seen.push_back(L"size " + std::to_wstring(cx) + L"x" + std::to_wstring(cy));
        CWnd::OnSize(type, cx, cy);
    }
    void OnMouseMove(UINT flags, CPoint point) override
    {
        seen.push_back(L"move");
        lastPoint = point;
    }
    void OnLButtonDown(UINT flags, CPoint point) override
    {
        seen.push_back(L"ldown");
        lastPoint = point;
    }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override
    {
        seen.push_back(L"wheel");
        lastDelta = delta;
        return TRUE;
    }
    void OnKeyDown(UINT key, UINT repeatCount, UINT flags) override
    {
        seen.push_back(L"key " + std::to_wstring(key) + L" " + std::to_wstring(repeatCount));
    }
    void OnChar(UINT character, UINT, UINT) override { seen.push_back(L"char " + std::wstring(1, wchar_t(character))); }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        seen.push_back(L"command " + std::to_wstring(LOWORD(wParam)));
        return TRUE;
    }
    LRESULT OnMouseLeave(WPARAM, LPARAM) override
    {
        seen.push_back(L"leave");
        return 0;
    }
    void OnTimer(UINT_PTR id) override
    {
        // The entry is what ends the wait in the timer test; the timer is then stopped, as it
        // would otherwise keep firing at its interval until the window is gone.
        seen.push_back(L"timer " + std::to_wstring(id));
        KillTimer(id);
    }
    // A nonzero answer, which the default processing of a plain window would not give, so the test
    // can tell that the override was asked.
    UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }
};

// Compares whole entries and ignores order and repeats: "key 39" does not match "key 39 3".
bool Saw(const Recorder& window, const std::wstring& entry)
{
    for (const std::wstring& seen : window.seen)
        if (seen == entry)
            return true;
    return false;
}

bool CreateChild(CWnd& window, const wchar_t* className, HWND parent = nullptr)
{
    const RECT rect{0, 0, 120, 80};
    // WS_CHILD needs a parent, so without one the window becomes an overlapped top-level window,
    // which is left invisible.
    return window.CreateEx(0, className, L"layer", parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPED, rect, parent);
}
} // namespace

TEST(WindowLayer, MessagesReachTheirHandlersWithTheirArgumentsCracked)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    Recorder window;
    ASSERT_TRUE(CreateChild(window, kPlainClass));
    EXPECT_EQ(window.windowInOnCreate, window.GetSafeHwnd()) << "bound before WM_CREATE";
    EXPECT_EQ(CWnd::FromHandlePermanent(window), &window);

    // 200 by 150 is the outer size, while WM_SIZE carries the client size. The expected entry is
    // therefore built from the client rectangle read back, not from these numbers.
    window.SetWindowPos(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    window.GetClientRect(&client);
    EXPECT_TRUE(Saw(window, L"size " + std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom)));

    // A point left of and above the window arrives negative.
    window.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-5, -7));
    // MAKELPARAM packs -5 and -7 as the words 0xFFFB and 0xFFF9. They must be widened as signed
    // values; read as unsigned words they would arrive as 65531 and 65529.
    EXPECT_EQ(window.lastPoint, CPoint(-5, -7));
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(window.lastPoint, CPoint(10, 20));
    // The delta travels in the high word of wParam: -120 is stored as 65416 and has to come back
    // as a signed short. The TRUE is the handler's own return value passed on as the message's
    // answer.
    EXPECT_EQ(window.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0), TRUE);
    EXPECT_EQ(window.lastDelta, -WHEEL_DELTA);
    // The low word of lParam is the repeat count, so 3 gives the entry "key 39 3", VK_RIGHT being
    // 39.
    window.SendMessage(WM_KEYDOWN, VK_RIGHT, 3);
    window.SendMessage(WM_CHAR, L'x', 1);
    // The low word holds the command and the high word the notification code; the handler records
    // only the low word, 1001.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
    window.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(window.SendMessage(WM_GETDLGCODE), DLGC_WANTALLKEYS);
    EXPECT_TRUE(Saw(window, L"move"));
    EXPECT_TRUE(Saw(window, L"key " + std::to_wstring(VK_RIGHT) + L" 3"));
    EXPECT_TRUE(Saw(window, L"char x"));
    EXPECT_TRUE(Saw(window, L"command 1001"));
    EXPECT_TRUE(Saw(window, L"leave"));

    // The default of WM_CLOSE destroys the window: OnDestroy, then the object lets go.
    const HWND handle = window.GetSafeHwnd();
    window.SendMessage(WM_CLOSE);
    // Asked through the handle saved before the close, because the object's own handle is null by
    // now.
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(window.destroyed, 1);
    EXPECT_EQ(window.afterDestroy, 1);
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
}

TEST(WindowLayer, ARefusedCreationLeavesTheObjectUnbound)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    Recorder window;
    window.refuseCreation = true;
    EXPECT_FALSE(CreateChild(window, kPlainClass));
    EXPECT_TRUE(Saw(window, L"create"));
    EXPECT_EQ(window.GetSafeHwnd(), nullptr);
    // The window existed for a moment before the refusal, so its destruction still runs the
    // cleanup hook, exactly once. An object that deletes itself in PostNcDestroy is therefore
    // already gone when creation fails this way.
    EXPECT_EQ(window.afterDestroy, 1);
}

TEST(WindowLayer, DefaultProcessingIsTheWindowsOwnProcedureUntilUnsubclassed)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    // Made with the plain system call, so no object is bound to the window until SubclassWindow.
    const HWND foreign = CreateWindowExW(0, kAnswerClass, L"", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                         GetLayerModuleInstance(), nullptr);
    ASSERT_NE(foreign, nullptr);
    Recorder window;
    ASSERT_TRUE(window.SubclassWindow(foreign));
    // The temporary Recorder is destroyed at the end of this statement. The next check shows that
    // neither the refused attempt nor that destructor disturbed the first binding.
    EXPECT_FALSE(Recorder().SubclassWindow(foreign)) << "one object per window";
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), &window);
    // Recorder has no handler for kAsk, so the message falls through to default processing, which
    // must call the procedure the window had before, AnswerProc, rather than DefWindowProcW; the
    // latter would answer 0.
    EXPECT_EQ(window.SendMessage(kAsk), 42) << "unhandled messages reach the class's procedure";
    window.SendMessage(WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_TRUE(Saw(window, L"key " + std::to_wstring(VK_LEFT) + L" 1"));

    EXPECT_EQ(window.UnsubclassWindow(), foreign);
    // The window must get back exactly the procedure it had, or kAsk below would no longer be
    // answered with 42.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(foreign, GWLP_WNDPROC)), AnswerProc);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    // The earlier key press left an entry, so the list is emptied first; only then does an empty
    // list prove that the next key press bypassed the object.
    window.seen.clear();
    SendMessageW(foreign, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_TRUE(window.seen.empty());
    EXPECT_EQ(SendMessageW(foreign, kAsk, 0, 0), 42);
    EXPECT_TRUE(DestroyWindow(foreign));
}

TEST(WindowLayer, AForeignWindowGetsATemporaryWrapperUntilTheNextMessage)
{
    REQUIRE_DISPLAY();
    const HWND button = CreateWindowExW(0, L"BUTTON", L"plain", WS_OVERLAPPED | BS_PUSHBUTTON, 0, 0, 80, 30, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    // Looking in the permanent map makes no wrapper; only FromHandle below does.
    EXPECT_EQ(CWnd::FromHandlePermanent(button), nullptr);
    CWnd* wrapper = CWnd::FromHandle(button);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetSafeHwnd(), button);
    EXPECT_EQ(CWnd::FromHandle(button), wrapper) << "one wrapper per window within a message";
    // The wrapper is a plain CWnd, so asking for a derived class yields null instead of a wrongly
    // typed pointer.
    EXPECT_EQ(IsKindOf<Recorder>(wrapper), nullptr);
    CString text;
    wrapper->GetWindowText(text);
    EXPECT_EQ(text, CString(L"plain"));
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

    // The wrapper does not bind: the button's own procedure keeps its messages.
    EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), GetClassLongPtrW(button, GCLP_WNDPROC));
    // Ends the temporary wrappers by hand. The pointer in wrapper must not be used from here on,
    // so the checks below fetch a new one each time.
    CWnd::DeleteTempMap();
    ASSERT_NE(CWnd::FromHandle(button), nullptr);
    EXPECT_EQ(CWnd::FromHandle(button)->GetSafeHwnd(), button);
    CWnd::DeleteTempMap();
    EXPECT_TRUE(IsWindow(button)) << "ending the wrapper leaves the window alone";
    EXPECT_TRUE(DestroyWindow(button));
}

namespace
{
// Holds a foreign window's wrapper across a loop it runs inside its own message.
class NestedLoop : public CWnd
{
  public:
    HWND foreign = nullptr;
    bool nestedRan = false;
    bool wrapperKept = false;

  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        // Command 2 is the message handled inside the nested loop. It only sets the flag that ends
        // the loop, so the nesting stops at one level.
        if (LOWORD(wParam) == 2)
        {
            nestedRan = true;
            return TRUE;
        }
        // The wrapper is fetched before the loop starts, and command 2 is posted rather than sent,
        // so that the nested loop itself dispatches it. That puts a complete inner message between
        // the two FromHandle calls.
        CWnd* wrapper = FromHandle(foreign);
        PostMessage(WM_COMMAND, 2);
        LayerTest::PumpUntil([this] { return nestedRan; });
        // Were the wrapper freed, this block of its size would most likely take its place.
        const auto sameSize = std::make_unique<CWnd>();
        // A freed wrapper would make FromHandle build a new one, and with the old block taken by
        // sameSize its address would most likely differ. The allocation must therefore stay
        // between the loop and this comparison.
        wrapperKept = FromHandle(foreign) == wrapper;
        return TRUE;
    }
};
} // namespace

TEST(WindowLayer, AWrapperLivesOnThroughALoopRunInsideItsMessage)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    NestedLoop window;
    ASSERT_TRUE(CreateChild(window, kPlainClass));
    window.foreign = CreateWindowExW(0, L"BUTTON", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window.foreign, nullptr);
    // Sent, not posted: the call returns only after the handler and its nested loop have finished,
    // so both flags can be read straight away.
    window.SendMessage(WM_COMMAND, 1);
    EXPECT_TRUE(window.nestedRan);
    EXPECT_TRUE(window.wrapperKept);
    EXPECT_TRUE(DestroyWindow(window.foreign));
    EXPECT_TRUE(window.DestroyWindow());
}

TEST(WindowLayer, ATimerFiresInItsHandler)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    Recorder window;
    ASSERT_TRUE(CreateChild(window, kPlainClass));
    ASSERT_EQ(window.SetTimer(kTimerId, 10), kTimerId);
    // Timer messages are handed out by a message loop, so the test has to pump; the wait ends once
    // the handler has left its entry.
    EXPECT_TRUE(LayerTest::PumpUntil([&] { return Saw(window, L"timer " + std::to_wstring(kTimerId)); }));
    EXPECT_TRUE(window.DestroyWindow());
}

namespace
{
// A control class the system refuses: a negative count of extra bytes.
class RefusedControl : public CWnd
{
  public:
    bool Create(CWnd* parent)
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = ::DefWindowProcW;
        description.lpszClassName = L"AltivoLayerRefused";
        description.cbWndExtra = -1;
        RegisterWindowClassOnce(description);
        return CWnd::Create(L"AltivoLayerRefused", L"", WS_CHILD, RECT{0, 0, 10, 10}, parent, 1);
    }
};

// Makes a refused control in its OnCreate: the throw meets the window procedure.
class ParentOfRefused : public CWnd
{
  protected:
    int OnCreate(CREATESTRUCTW* create) override
    {
        (void)m_child.Create(this);
        // Not reached when the child throws: the exception leaves this handler and is caught in
        // the window procedure of the window being created.
        return CWnd::OnCreate(create);
    }
    RefusedControl m_child;
};
} // namespace

TEST(WindowLayer, ARefusedClassRegistrationThrowsFromTheCreatingCallOnly)
{
    REQUIRE_DISPLAY();
    RegisterTestClasses();
    Recorder parent;
    ASSERT_TRUE(CreateChild(parent, kPlainClass));
    RefusedControl control;
    try
    {
        (void)control.Create(&parent);
        // Reached only if Create returns normally; without it a missing exception would let the
        // test pass unnoticed.
        ADD_FAILURE() << "no exception";
    }
    catch (const CResourceException& refusal)
    {
        EXPECT_NE(refusal.GetError(), 0u);
        EXPECT_NE(std::string(refusal.what()).find("AltivoLayerRefused"), std::string::npos);
    }
    EXPECT_EQ(control.GetSafeHwnd(), nullptr);

    // Inside a window procedure the refusal is logged and the creation it interrupted fails.
    const TestSupport::TraceLogWatch log;
    // The log watch is in place before this creation starts, so the lines written during it can be
    // found afterwards.
    ParentOfRefused outer;
    EXPECT_FALSE(CreateChild(outer, kPlainClass));
    EXPECT_EQ(outer.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(log.Contains(L"AltivoLayerRefused not registered"));
    // 0x0001 is WM_CREATE, the message whose handler the exception left.
    EXPECT_TRUE(log.Contains(L"WND ### message 0x0001 failed"));
    EXPECT_TRUE(parent.DestroyWindow());
}
