/*
 * Answers message boxes for tests by pressing one of their buttons through window messages. A
 * CZoMessageBoxAnswer either registers OnShown as the module's hook or starts a thread timer whose
 * OnPoll searches the process for a visible box. Both ways end in ClickMessageBoxButton and count
 * only when the button was found. There is one hook per module and one polling answer per thread,
 * so a newer answer replaces an older one.
 */
#include "toolkit/controls/ZoMessageBoxAnswer.h"

#include "toolkit/controls/ZoMessageBox.h"

#include <cwchar>
#include <iterator>

namespace
{
ZoMessageBoxShownHook g_hook = nullptr;
void* g_context = nullptr;

// A thread timer carries no context: the answer that polls on this thread.
thread_local CZoMessageBoxAnswer* t_polling = nullptr;

struct Search
{
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != search->processId || !IsWindowVisible(window))
        return TRUE;
    wchar_t name[64] = {};
    if (GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0 ||
        wcscmp(name, CZoMessageBox::kClassName) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}
} // namespace

void SetMessageBoxShownHook(ZoMessageBoxShownHook hook, void* context)
{
    g_hook = hook;
    g_context = context;
}

void CallMessageBoxShownHook(HWND box)
{
    if (g_hook)
        g_hook(box, g_context);
}

HWND FindMessageBoxWindow(DWORD processId)
{
    Search search{processId ? processId : GetCurrentProcessId(), nullptr};
    // FindBox returns FALSE on a match, which makes EnumWindows return FALSE as well, so the
    // outcome is read from search and not from the return value.
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool ClickMessageBoxButton(HWND box, int result)
{
    UINT id = 0;
    switch (result)
    {
    case CZoMessageBox::kResultButton1:
        id = CZoMessageBox::kButton1Id;
        break;
    case CZoMessageBox::kResultButton2:
        id = CZoMessageBox::kButton2Id;
        break;
    case CZoMessageBox::kResultClose:
        id = CZoMessageBox::kCloseButtonId;
        break;
    default:
        return false;
    }
    const HWND button = box ? GetDlgItem(box, static_cast<int>(id)) : nullptr;
    if (!button)
        return false;
    // The button's middle, in case it looks where the press was.
    RECT client{};
    GetClientRect(button, &client);
    const LPARAM point = MAKELPARAM(client.right / 2, client.bottom / 2);
    // SendMessageW returns only after the button has handled the message, so the press is complete
    // before the release. On a 150 x 30 button both land at (75, 15).
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(button, WM_LBUTTONUP, 0, point);
    return true;
}

CZoMessageBoxAnswer::CZoMessageBoxAnswer(int result, Scope scope) : m_result(result)
{
    if (scope == kThisModule)
    {
        SetMessageBoxShownHook(OnShown, this);
        return;
    }
    t_polling = this;
    m_timer = SetTimer(nullptr, 0, kPollMilliseconds, OnPoll);
}

CZoMessageBoxAnswer::~CZoMessageBoxAnswer()
{
    if (m_timer)
        KillTimer(nullptr, m_timer);
    if (t_polling == this)
        t_polling = nullptr;
    // A newer answer may have taken the hook meanwhile; comparing the context first leaves that
    // one registered.
    if (g_context == this)
        SetMessageBoxShownHook(nullptr, nullptr);
}

void CZoMessageBoxAnswer::OnShown(HWND box, void* context)
{
    auto* answer = static_cast<CZoMessageBoxAnswer*>(context);
    if (ClickMessageBoxButton(box, answer->m_result))
        ++answer->m_count;
}

void CALLBACK CZoMessageBoxAnswer::OnPoll(HWND, UINT, UINT_PTR, DWORD)
{
    CZoMessageBoxAnswer* answer = t_polling;
    // KillTimer leaves a WM_TIMER that is already queued, so a poll can still come after the
    // answer has ended.
    if (!answer)
        return;
    // Only a box of this thread: its loop is the one that runs this timer.
    const HWND box = FindMessageBoxWindow(0);
    if (box && GetWindowThreadProcessId(box, nullptr) == GetCurrentThreadId() &&
        ClickMessageBoxButton(box, answer->m_result))
        ++answer->m_count;
}
