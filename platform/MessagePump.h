#pragma once
// The layer's message pump, used by the application's run loop and by the
// modal loop of dialogs. Each message is offered first to PreTranslateMessage
// of the window it is for, then of each parent in turn up to the top-level
// window, then to the application object's; only a message none of them took
// is translated and dispatched. Temporary window wrappers (CWnd::FromHandle)
// end after each message of the outermost loop.
#include <windows.h>

// Offers message as described; true when one of them dealt with it.
[[nodiscard]] bool PreTranslateMessageTree(MSG& message);

// Waits for one message, offers and dispatches it. False for WM_QUIT, whose
// exit code goes to quitCode.
bool PumpMessage(int* quitCode = nullptr);

// Lets the messages that wait run, without waiting for more (a UI thread that
// waits for a worker keeps its window alive with it); it returns after a tenth
// of a second at most, however fast others post. A WM_QUIT met is posted again
// for the loop outside.
void PumpPendingMessages();
