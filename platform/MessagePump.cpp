#include "platform/MessagePump.h"

#include "platform/App.h"
#include "platform/Wnd.h"

namespace
{
constexpr DWORD kPendingMessagesMs = 100;

void Dispatch(MSG& message)
{
    if (!PreTranslateMessageTree(message))
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A loop inside a handler leaves the wrappers to the loop outside: the handler may still hold one.
    if (!CWnd::IsHandlingMessage())
        CWnd::DeleteTempMap();
}
} // namespace

bool PreTranslateMessageTree(MSG& message)
{
    for (HWND window = message.hwnd; window;)
    {
        if (CWnd* bound = CWnd::FromHandlePermanent(window); bound && bound->PreTranslateMessage(&message))
            return true;
        // A top-level window's parent is its owner, whose turn it is not.
        if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD))
            break;
        window = GetParent(window);
    }
    CWinApp* application = GetApplication();
    return application && application->PreTranslateMessage(&message);
}

bool PumpMessage(int* quitCode)
{
    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1)
    {
        if (quitCode)
            *quitCode = got == 0 ? static_cast<int>(message.wParam) : -1;
        return false;
    }
    Dispatch(message);
    return true;
}

void PumpPendingMessages()
{
    // A worker that posts faster than this thread handles its messages (a
    // slow machine, a long handler) would keep the caller here for ever,
    // never asking what it waits for: what is left after a while waits for
    // the next call. (A message's own time cannot tell which came after the
    // call began: Wine stamps it with the server's clock, and the tick count a
    // process reads may lag behind that by several milliseconds.)
    const DWORD begun = GetTickCount();
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
        if (GetTickCount() - begun >= kPendingMessagesMs)
            return;
    }
}
