// Dialogs from windres templates in the layer's modal loop, and the
// application object's run loop: handlers of an owner-drawn item and of the
// dialog, PreTranslateMessage up the parent chain, the keys and the close box,
// the disabled owner, timers and the application's accelerators.
#include "tests/platform/LayerDialogIds.h"
#include "tests/platform/LayerTestSupport.h"

#include "platform/App.h"
#include "platform/Dialog.h"
#include "platform/WindowClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr wchar_t kDrawnClass[] = L"AltivoLayerDrawn"; // LayerDialogTests.rc
constexpr wchar_t kPlainClass[] = L"AltivoLayerDialogPlain";
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 10;
// At 10 ms a tick this is a nominal 20 seconds, after which a dialog that nobody ended closes
// itself instead of hanging the test run.
constexpr int kPatienceTicks = 2000;
constexpr WORD kAcceleratorCommand = 3656;

using Events = std::vector<std::wstring>;

// The dialog manager creates a template's items by class name, so this has to run before DoModal.
// One description serves both classes; only the name changes between the two registrations.
void RegisterClasses()
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    // The item's class paints nothing itself, as the toolkit's controls do not.
    description.lpfnWndProc = ::DefWindowProcW;
    description.style = CS_HREDRAW | CS_VREDRAW;
    description.lpszClassName = kDrawnClass;
    RegisterWindowClassOnce(description);
    description.lpszClassName = kPlainClass;
    RegisterWindowClassOnce(description);
}

bool Has(const Events& events, const std::wstring& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// What happened after the dialog's initialisation, in the order it happened.
Events Only(const Events& events, std::initializer_list<const wchar_t*> names)
{
    // Repeats are kept, so a handler that ran twice makes the comparison fail just as a wrong
    // order does.
    Events kept;
    for (const std::wstring& event : events)
        for (const wchar_t* name : names)
            if (event == name)
                kept.push_back(event);
    return kept;
}

class Grandchild : public CWnd
{
  public:
    // Null until LayerDialog::OnInitDialog sets it, which it does before the window exists; the
    // handler uses it unchecked.
    Events* events = nullptr;

  protected:
    BOOL OnMouseWheel(UINT, short, CPoint) override
    {
        events->push_back(L"grandchild wheel");
        return TRUE;
    }
};

// The owner-drawn item: paints itself and tells its parent of a click as the toolkit's controls do.
class DrawnItem : public CWnd
{
  public:
    Events* events = nullptr;
    int paints = 0;
    Grandchild grandchild;

    // The message still carries the window it was meant for, which tells the grandchild's wheel
    // from the item's own. FALSE lets it travel on; TRUE would swallow it and the grandchild would
    // never record its event.
    BOOL PreTranslateMessage(MSG* message) override
    {
        if (message->message == WM_MOUSEWHEEL)
            events->push_back(message->hwnd == grandchild.GetSafeHwnd() ? L"item saw the grandchild's wheel"
                                                                        : L"item saw a wheel");
        return FALSE;
    }

  protected:
    void OnPaint() override
    {
        ++paints;
        const CPaintDC dc(m_hWnd);
        RECT client{};
        GetClientRect(&client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    void OnLButtonUp(UINT, CPoint) override
    {
        // Sent and not posted, so the dialog has handled the command before the click returns. The
        // low word is the item's ID, the notification code is 0, and the window handle lets the
        // dialog record who sent it.
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
    }
};

// A dialog driven by a script. OnInitDialog binds the item, creates the grandchild, starts the
// timer and runs onInit; each tick then runs onTick until some handler ends the dialog. Dialog,
// item and grandchild write to one shared list, so the order of events across the three windows
// can be compared.
class LayerDialog : public CDialog
{
  public:
    explicit LayerDialog(HWND owner = nullptr, UINT templateId = IDD_LAYER_DIALOG)
        : CDialog(templateId, owner), m_owner(owner)
    {
    }

    Events events;
    DrawnItem item;
    // Kept apart from the item, whose own handle is null again once the dialog is gone, so that
    // tests can still compare it after DoModal.
    HWND itemWindow = nullptr;
    HWND commandSender = nullptr;
    // Both flags start as the opposite of what the owner test expects, so they pass only if the
    // handlers really sampled the owner.
    bool ownerEnabledWhileRunning = true;
    bool ownerEnabledAtDestroy = false;
    // The test's script: once after initialisation, then on every tick of a timer.
    std::function<void(LayerDialog&)> onInit;
    std::function<void(LayerDialog&)> onTick;

  protected:
    BOOL OnInitDialog() override
    {
        events.push_back(L"init");
        // The pointers are set before the windows are bound or created, since messages may arrive
        // from then on.
        item.events = &events;
        item.grandchild.events = &events;
        if (item.SubclassDlgItem(IDC_LAYER_DRAWN, this))
            itemWindow = item.GetSafeHwnd();
        const RECT rect{0, 0, 20, 20};
        (void)item.grandchild.CreateEx(0, kPlainClass, L"", WS_CHILD | WS_VISIBLE, rect, itemWindow, 7);
        // Sampled during initialisation, so the owner has to be disabled before the dialog gets
        // this far.
        if (m_owner)
            ownerEnabledWhileRunning = ::IsWindowEnabled(m_owner);
        SetTimer(kTickTimer, kTickMs);
        // Runs last, so a script finds the item, the grandchild and the timer in place.
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    void OnTimer(UINT_PTR) override
    {
        if (onTick)
            onTick(*this);
        // The script gets its turn before the limit is checked. Tick 2001 ends the dialog with -2,
        // a result no test expects, so running out of patience shows as a failure.
        if (++m_ticks > kPatienceTicks)
            EndDialog(-2);
    }
    // Each of the two commands ends the dialog with its own ID, so DoModal's result tells which
    // one arrived. The rest, such as the IDOK or IDCANCEL of a key press, is left to CDialog.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == IDC_LAYER_DRAWN)
        {
            events.push_back(L"command from item");
            commandSender = reinterpret_cast<HWND>(lParam);
            EndDialog(IDC_LAYER_DRAWN);
            return TRUE;
        }
        if (LOWORD(wParam) == kAcceleratorCommand)
        {
            events.push_back(L"accelerator");
            EndDialog(kAcceleratorCommand);
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override
    {
        events.push_back(L"ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        events.push_back(L"cancel");
        CDialog::OnCancel();
    }
    void OnClose() override
    {
        events.push_back(L"close");
        CDialog::OnClose();
    }
    void OnDestroy() override
    {
        // The dialog's window still exists at this point. An owner still disabled now could not be
        // activated when the dialog goes, and Windows would bring some other window to the front.
        if (m_owner)
            ownerEnabledAtDestroy = ::IsWindowEnabled(m_owner);
        CDialog::OnDestroy();
    }

  private:
    HWND m_owner;
    int m_ticks = 0;
};

HACCEL CreateF5Accelerator()
{
    ACCEL entry{FVIRTKEY, VK_F5, kAcceleratorCommand};
    return CreateAcceleratorTableW(&entry, 1);
}
} // namespace

TEST(DialogLayer, AnOwnerDrawnItemPaintsAndItsCommandReachesTheDialog)
{
    REQUIRE_DISPLAY();
    RegisterClasses();
    LayerDialog dialog;
    // The click ends the dialog, so it waits until the item has painted at least once. It runs
    // through OnLButtonUp and the dialog's OnCommand, which ends the loop with the item's ID.
    dialog.onTick = [](LayerDialog& self) {
        if (self.item.paints > 0)
            self.item.SendMessage(WM_LBUTTONUP);
    };
    EXPECT_EQ(dialog.DoModal(), IDC_LAYER_DRAWN);
    ASSERT_NE(dialog.itemWindow, nullptr) << "the template's item was subclassed";
    EXPECT_GT(dialog.item.paints, 0);
    EXPECT_TRUE(Has(dialog.events, L"command from item"));
    EXPECT_EQ(dialog.commandSender, dialog.itemWindow);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.item.GetSafeHwnd(), nullptr) << "the item let go when the dialog destroyed it";
}

TEST(DialogLayer, AWheelMessageToAGrandchildPassesItsParentsPreTranslateMessageFirst)
{
    REQUIRE_DISPLAY();
    RegisterClasses();
    LayerDialog dialog;
    // Posted, because only messages the loop takes from the queue pass through
    // PreTranslateMessage; a sent one would go straight to the window procedure.
    dialog.onInit = [](LayerDialog& self) {
        ::PostMessageW(self.item.grandchild, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    };
    // Ends the dialog only after the grandchild has recorded the wheel; otherwise the message
    // could still be waiting when the loop stops.
    dialog.onTick = [](LayerDialog& self) {
        if (Has(self.events, L"grandchild wheel"))
            self.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(Only(dialog.events, {L"item saw the grandchild's wheel", L"grandchild wheel"}),
              (Events{L"item saw the grandchild's wheel", L"grandchild wheel"}));
}

TEST(DialogLayer, EnterEscapeAndTheCloseBoxReachTheirHandlers)
{
    REQUIRE_DISPLAY();
    RegisterClasses();
    struct Case
    {
        const wchar_t* name;
        UINT message;
        WPARAM wParam;
        INT_PTR result;
        Events handlers;
    };
    // Escape and the close box both end with IDCANCEL, so only the recorded handlers tell them
    // apart: the close box passes through OnClose first, which leads on to OnCancel.
    const Case cases[] = {
        {L"Enter", WM_KEYDOWN, VK_RETURN, IDOK, {L"ok"}},
        {L"Escape", WM_KEYDOWN, VK_ESCAPE, IDCANCEL, {L"cancel"}},
        {L"close box", WM_SYSCOMMAND, SC_CLOSE, IDCANCEL, {L"close", L"cancel"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        LayerDialog dialog;
        dialog.onInit = [&test](LayerDialog& self) { ::PostMessageW(self, test.message, test.wParam, 0); };
        EXPECT_EQ(dialog.DoModal(), test.result);
        EXPECT_EQ(Only(dialog.events, {L"ok", L"cancel", L"close"}), test.handlers);
    }
}

TEST(DialogLayer, TheOwnerIsDisabledWhileTheDialogRunsAndEnabledBeforeItIsDestroyed)
{
    REQUIRE_DISPLAY();
    RegisterClasses();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, kPlainClass, L"owner", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 200}, nullptr));
    {
        LayerDialog dialog(owner);
        dialog.onInit = [](LayerDialog& self) { ::PostMessageW(self, WM_KEYDOWN, VK_ESCAPE, 0); };
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_FALSE(dialog.ownerEnabledWhileRunning);
        EXPECT_TRUE(dialog.ownerEnabledAtDestroy);
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
    {
        // No dialog comes up for this template, so DoModal gives -1, and the owner must not be
        // left disabled by the failed attempt.
        LayerDialog missing(owner, IDD_LAYER_MISSING);
        EXPECT_EQ(missing.DoModal(), -1);
        EXPECT_TRUE(owner.IsWindowEnabled());
    }
    EXPECT_TRUE(owner.DestroyWindow());
}

TEST(DialogLayer, TheApplicationsAcceleratorsAreTranslatedInTheModalLoop)
{
    REQUIRE_DISPLAY();
    RegisterClasses();
    CWinApp application(GetModuleHandleW(nullptr));
    application.SetAccelerators(CreateF5Accelerator());
    LayerDialog dialog;
    // The dialog has no window yet; the application keeps only the pointer, and GetMainWindow
    // already returns it.
    application.m_pMainWnd = &dialog;
    EXPECT_EQ(GetMainWindow(), &dialog);
    // The loop has to turn the posted F5 into a WM_COMMAND with kAcceleratorCommand, which
    // OnCommand answers by ending the dialog with that same number.
    dialog.onInit = [](LayerDialog& self) { ::PostMessageW(self, WM_KEYDOWN, VK_F5, 0); };
    EXPECT_EQ(dialog.DoModal(), kAcceleratorCommand);
    EXPECT_TRUE(Has(dialog.events, L"accelerator"));
}

namespace
{
// A main window that ends the run loop on the accelerator's command.
class QuitWindow : public CWnd
{
  protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) != kAcceleratorCommand)
            return CWnd::OnCommand(wParam, lParam);
        // The 7 becomes the run loop's quit code, which RunningApp::ExitInstance then builds on.
        PostQuitMessage(7);
        return TRUE;
    }
};

class RunningApp : public CWinApp
{
  public:
    RunningApp() : CWinApp(GetModuleHandleW(nullptr)) {}
    bool InitInstance() override
    {
        if (!m_window.CreateEx(0, kPlainClass, L"main", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr))
            return false;
        m_pMainWnd = &m_window;
        SetAccelerators(CreateF5Accelerator());
        // Waits in the queue until the run loop starts, by which time the accelerator table is
        // set.
        m_window.PostMessage(WM_KEYDOWN, VK_F5, 0);
        return true;
    }
    int ExitInstance() override
    {
        m_window.DestroyWindow();
        // The base class hands back the quit code, so 7 becomes 107. The added 100 proves that the
        // result went through this override.
        return CWinApp::ExitInstance() + 100;
    }

  private:
    QuitWindow m_window;
};

class FailingApp : public CWinApp
{
  public:
    // Nothing but ExitInstance yields the 3, so that result shows the exception was caught and the
    // normal exit path was still taken.
    bool InitInstance() override { throw std::runtime_error("start failed"); }
    int ExitInstance() override { return 3; }
};
} // namespace

TEST(ApplicationLayer, TheRunLoopTranslatesAcceleratorsAndEndsWithTheQuitCode)
{
    REQUIRE_DISPLAY();
    // The inner block destroys the application before the check that GetApplication is null again,
    // and before the failing one is constructed.
    RegisterClasses();
    {
        RunningApp application;
        EXPECT_EQ(GetApplication(), &application);
        EXPECT_EQ(GetResourceHandle(), GetModuleHandleW(nullptr));
        EXPECT_EQ(RunApplication(application), 107);
    }
    EXPECT_EQ(GetApplication(), nullptr);
    FailingApp failing;
    EXPECT_EQ(RunApplication(failing), 3) << "a start that throws ends through ExitInstance";
}
