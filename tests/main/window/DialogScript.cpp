/*
 * Runs queued steps against the modal dialogs of the current thread, and supplies the clicks and
 * the owner window that such tests need. A thread timer fires inside the dialog's own message
 * loop, and each tick looks for a dialog not yet handled and gives it the next step. The script
 * must therefore be created on the thread that calls DoModal, before that call, and outlive it.
 */
#include "tests/main/window/DialogScript.h"

#include <vector>

namespace
{
// The timer callback carries no context pointer, so the script is found through this global; only
// one script can be active at a time.
DialogScript* g_script = nullptr;
constexpr UINT kPollMs = 20;
constexpr wchar_t kOwnerClass[] = L"SettingsTestsOwner";

BOOL CALLBACK CollectDialog(HWND window, LPARAM context)
{
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // A dialog that has opened another modal one is disabled meanwhile, so the enabled check
    // leaves just the one that can take input.
    if (std::wstring(name) == L"#32770" && IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}
} // namespace

DialogScript::DialogScript()
{
    g_script = this;
    // Without a window the passed id is ignored and the system picks one, which KillTimer needs
    // later.
    m_timer = SetTimer(nullptr, 0, kPollMs, OnTimer);
}

DialogScript::~DialogScript()
{
    KillTimer(nullptr, m_timer);
    g_script = nullptr;
}

void DialogScript::Then(std::function<void(HWND)> step)
{
    m_steps.push_back(std::move(step));
}

void CALLBACK DialogScript::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // A tick already queued when the timer is killed can still arrive, and then finds null.
    if (g_script)
        g_script->Poll();
}

void DialogScript::Poll()
{
    // With no step left a dialog is not marked as given, so a step added later can still get it.
    if (m_steps.empty())
        return;
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (const HWND dialog : dialogs)
    {
        if (m_given.count(dialog))
            continue;
        // Marking the dialog and removing the step come before the call, because a step that opens
        // another modal dialog lets the timer enter Poll again while it is still running.
        m_given.insert(dialog);
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        step(dialog);
        // The step may have closed or opened windows, so the collected list is stale; the next
        // tick collects afresh.
        return;
    }
}

bool ClickControl(HWND dialog, UINT id)
{
    const HWND control = GetDlgItem(dialog, static_cast<int>(id));
    if (!control)
        return false;
    RECT client{};
    GetClientRect(control, &client);
    const LPARAM point = MAKELPARAM(client.right / 2, client.bottom / 2);
    // SendMessageW returns only once the control has handled the message, so a click that opens a
    // modal dialog stays here until that dialog ends.
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(control, WM_LBUTTONUP, 0, point);
    return true;
}

void SendClickCommand(HWND parent, UINT id)
{
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, 0),
                 reinterpret_cast<LPARAM>(GetDlgItem(parent, static_cast<int>(id))));
}

OwnerWindow::OwnerWindow(int x, int y, int width, int height)
{
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = Procedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = kOwnerClass;
    RegisterClassExW(&description);
    m_window = CreateWindowExW(0, kOwnerClass, L"Owner", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this);
    // Messages sent during creation arrive before this pointer is set, which is why Procedure
    // checks it for null.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

OwnerWindow::~OwnerWindow()
{
    DestroyWindow(m_window);
}

LRESULT CALLBACK OwnerWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 10)
    {
        // Values are joined without a separator: 1 followed by 0 reads "10".
        if (auto* owner = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            owner->m_notes += std::to_string(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool HasDisplay()
{
    return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0;
}
