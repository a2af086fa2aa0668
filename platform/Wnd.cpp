#include "platform/Wnd.h"

#include "platform/PlatformString.h"
#include "platform/WindowClass.h"

#include "outside/crashhandler/include/CrashHandler.h"

#include <exception>
#include <unordered_map>
#include <vector>

namespace
{
// A window property rather than the user data slot, which stays free for the
// window's own use, and one name for windows and dialogs alike. Every module's
// copy of the layer reads the same property, so the program finds a control
// that a module DLL made.
constexpr wchar_t kBindingProperty[] = L"Altivo.CWnd";

// The message each thread is handling now, for Default(). Only plain values
// live in thread-local storage: its storage outlives a DLL that is freed while
// the thread runs on, and a destructor there would run in freed code.
struct CurrentMessage
{
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
thread_local CurrentMessage t_current{};
// How many calls of the window procedure run on this thread now, one inside the other.
thread_local int t_handlerDepth = 0;

// The window object being created on this thread and the hook that binds it.
thread_local CWnd* t_creating = nullptr;
thread_local HHOOK t_creationHook = nullptr;
thread_local int t_creationDepth = 0;

using TempMap = std::unordered_map<HWND, CWnd*>;
thread_local TempMap* t_tempMap = nullptr;

void LogFailure(const wchar_t* what, UINT message, const std::exception* exception)
{
    if (exception)
        CrashHandlerTraceW(TraceLevel::kError, L"WND ### %s 0x%04X failed: %hs", what, message, exception->what());
    else
        CrashHandlerTraceW(TraceLevel::kError, L"WND ### %s 0x%04X failed", what, message);
}
// The message that runs a window's posted jobs. Registered rather than a
// private number, so it can never meet an id a window class chose for itself;
// every copy of the layer registers the same name and gets the same message.
UINT UiJobsMessage()
{
    static const UINT message = RegisterWindowMessageW(L"Altivo.CWnd.UiJobs");
    return message;
}

// What a message answers when its handler failed: a window whose creation was
// interrupted is not made (WM_NCCREATE answers 0 already); anything else 0.
LRESULT FailedAnswer(UINT message)
{
    return message == WM_CREATE ? -1 : 0;
}
} // namespace

CWnd::~CWnd()
{
    // A window that outlives its object must not reach it any more.
    Unbind();
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    return window ? static_cast<CWnd*>(GetPropW(window, kBindingProperty)) : nullptr;
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    if (CWnd* bound = FromHandlePermanent(window))
        return bound;
    if (!t_tempMap)
        t_tempMap = new TempMap();
    CWnd*& wrapper = (*t_tempMap)[window];
    if (!wrapper)
    {
        wrapper = new CWnd();
        wrapper->m_hWnd = window;
    }
    return wrapper;
}

bool CWnd::IsHandlingMessage()
{
    return t_handlerDepth > 0;
}

void CWnd::DeleteTempMap()
{
    TempMap* map = t_tempMap;
    t_tempMap = nullptr;
    if (!map)
        return;
    for (auto& [window, wrapper] : *map)
    {
        // A wrapper is never bound: its destructor must not touch the window.
        wrapper->m_hWnd = nullptr;
        delete wrapper;
    }
    delete map;
}

namespace
{
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The first window made after BeginCreation is the one being created;
    // windows its creation makes in turn (a dialog's items) pass by.
    if (code == HCBT_CREATEWND && t_creating)
    {
        CWnd* window = t_creating;
        t_creating = nullptr;
        if (!window->SubclassWindow(reinterpret_cast<HWND>(wParam)))
            CrashHandlerTraceW(TraceLevel::kError, L"WND ### a new window could not be bound");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

void CWnd::BeginCreation(CWnd* window)
{
    t_creating = window;
    if (t_creationDepth++ == 0)
        t_creationHook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
}

void CWnd::EndCreation()
{
    t_creating = nullptr;
    if (--t_creationDepth == 0 && t_creationHook)
    {
        UnhookWindowsHookEx(t_creationHook);
        t_creationHook = nullptr;
    }
}

bool CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id)
{
    return CreateEx(0, className, windowName, style, rect, parent ? parent->m_hWnd : nullptr, id);
}

bool CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                    HWND parent, UINT id, HINSTANCE instance)
{
    if (m_hWnd)
        return false;
    BeginCreation(this);
    const HWND created =
        CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                        instance ? instance : GetLayerModuleInstance(), nullptr);
    EndCreation();
    if (!created)
    {
        // A creation refused on WM_NCCREATE or WM_CREATE has bound the window it then destroyed.
        Unbind();
        return false;
    }
    return m_hWnd == created;
}

bool CWnd::DestroyWindow()
{
    CheckUiThread("DestroyWindow");
    return m_hWnd && ::DestroyWindow(m_hWnd);
}

void CWnd::PostToUi(std::function<void()> job)
{
    std::unique_lock<std::mutex> hold(m_postLock);
    if (!m_postWindow)
    {
        hold.unlock();
        CrashHandlerTraceW(TraceLevel::kVerbose, L"WND ### a job for a destroyed window was dropped");
        return;
    }
    // One message carries every job that waits: a worker that posts often
    // cannot fill the thread's queue.
    const bool first = m_uiJobs.empty();
    m_uiJobs.push_back(std::move(job));
    // Posted under the lock: the window cannot be destroyed in between, so
    // the handle is still this window's.
    if (first && !::PostMessageW(m_postWindow, UiJobsMessage(), 0, 0))
        CrashHandlerTraceW(TraceLevel::kError, L"WND ### jobs for window %p could not be posted (%lu)", m_postWindow,
                           GetLastError());
}

bool CWnd::PostFromAnyThread(UINT message, WPARAM wParam, LPARAM lParam) const
{
    const std::lock_guard<std::mutex> hold(m_postLock);
    return m_postWindow && ::PostMessageW(m_postWindow, message, wParam, lParam);
}

void CWnd::RunUiJobs()
{
    std::vector<std::function<void()>> jobs;
    {
        const std::lock_guard<std::mutex> hold(m_postLock);
        jobs.swap(m_uiJobs);
    }
    const HWND window = m_hWnd;
    for (auto& job : jobs)
    {
        // A job that destroyed the window (and maybe this object with it)
        // ends the run: what follows was meant for a window that is gone.
        if (FromHandlePermanent(window) != this)
            return;
        try
        {
            job();
        }
        catch (const std::exception& exception)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"WND ### a posted job failed: %hs", exception.what());
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"WND ### a posted job failed");
        }
    }
}

void CWnd::ReportOffThread(const char* call) const
{
    CrashHandlerTraceW(TraceLevel::kWarning, L"WND ### %hs on window %p from thread %lu, not its own thread %lu", call,
                       m_hWnd, GetCurrentThreadId(), m_uiThread);
}

bool CWnd::SubclassWindow(HWND window)
{
    if (m_hWnd || !window || !::IsWindow(window) || FromHandlePermanent(window))
        return false;
    Bind(window);
    const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (current != WndProc)
    {
        m_superProc = current;
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProc));
    }
    return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    return parent && SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow()
{
    CheckUiThread("UnsubclassWindow");
    const HWND window = m_hWnd;
    Unbind();
    return window;
}

bool CWnd::Attach(HWND window)
{
    if (m_hWnd || !window || FromHandlePermanent(window))
        return false;
    Bind(window);
    return true;
}

HWND CWnd::Detach()
{
    return UnsubclassWindow();
}

void CWnd::Bind(HWND window)
{
    m_hWnd = window;
    SetPropW(window, kBindingProperty, this);
    m_uiThread = GetWindowThreadProcessId(window, nullptr);
    const std::lock_guard<std::mutex> hold(m_postLock);
    m_postWindow = window;
}

void CWnd::Unbind()
{
    if (!m_hWnd)
        return;
    if (FromHandlePermanent(m_hWnd) == this)
    {
        RemovePropW(m_hWnd, kBindingProperty);
        // The window goes back to its own procedure, unless another subclass sits on top of ours.
        if (m_superProc && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC)) == WndProc)
            SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    }
    m_superProc = nullptr;
    m_hWnd = nullptr;
    m_uiThread = 0;
    std::vector<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> hold(m_postLock);
        m_postWindow = nullptr;
        dropped.swap(m_uiJobs);
    }
    // Released outside the lock: what a job holds may post again as it goes.
}

BOOL CWnd::PreTranslateMessage(MSG* message)
{
    return FALSE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    CheckUiThread("MoveWindow");
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint)
{
    CheckUiThread("MoveWindow");
    ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    CheckUiThread("SetWindowPos");
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

BOOL CWnd::RedrawWindow(const RECT* rect, HRGN region, UINT flags)
{
    CheckUiThread("RedrawWindow");
    return ::RedrawWindow(m_hWnd, rect, region, flags);
}

void CWnd::SetFont(HFONT font, BOOL redraw)
{
    CheckUiThread("SetFont");
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure)
{
    CheckUiThread("SetTimer");
    return ::SetTimer(m_hWnd, id, elapse, procedure);
}

void CWnd::ScreenToClient(RECT* rect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ClientToScreen(RECT* rect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

namespace
{
BOOL ModifyLong(HWND window, int index, DWORD remove, DWORD add, UINT flags)
{
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, index));
    const DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    SetWindowLongPtrW(window, index, static_cast<LONG_PTR>(changed));
    if (flags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | flags);
    return TRUE;
}
} // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    CheckUiThread("ModifyStyle");
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    CheckUiThread("ModifyStyleEx");
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::GetWindowText(CString& text) const
{
    const int length = GetWindowTextLength();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    const int copied = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
    text = CString(buffer.data(), copied);
}

BOOL CWnd::TrackMouseLeave(DWORD hoverTime)
{
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, m_hWnd, hoverTime};
    return ::TrackMouseEvent(&track);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_superProc)
        return ::CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Coordinates are signed: a point left of or above a window is negative.
    const CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    LRESULT answer = 0;
    switch (message)
    {
    case WM_CREATE:
        answer = OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_PAINT:
        OnPaint();
        break;
    case WM_ERASEBKGND: {
        CDC dc(reinterpret_cast<HDC>(wParam));
        answer = OnEraseBkgnd(&dc);
        break;
    }
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_MOVE:
        OnMove(point.x, point.y);
        break;
    case WM_TIMER:
        OnTimer(wParam);
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), point);
        break;
    case WM_MOUSELEAVE:
        answer = OnMouseLeave(wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), point);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), point);
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(static_cast<UINT>(wParam), point);
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(static_cast<UINT>(wParam), point);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(static_cast<UINT>(wParam), point);
        break;
    case WM_MOUSEWHEEL:
        answer = OnMouseWheel(GET_KEYSTATE_WPARAM(wParam), GET_WHEEL_DELTA_WPARAM(wParam), point);
        break;
    case WM_SETCURSOR:
        answer = OnSetCursor(FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_CHAR:
        OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        break;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam))
            return false;
        break;
    case WM_NOTIFY:
        if (!OnNotify(wParam, lParam, &answer))
            return false;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        CDC dc(reinterpret_cast<HDC>(wParam));
        answer = reinterpret_cast<LRESULT>(
            OnCtlColor(&dc, FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX));
        break;
    }
    case WM_GETDLGCODE:
        answer = OnGetDlgCode();
        break;
    case WM_NCHITTEST:
        answer = OnNcHitTest(point);
        break;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        break;
    case WM_CLOSE:
        OnClose();
        break;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
        break;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case WM_QUERYENDSESSION:
        answer = OnQueryEndSession();
        break;
    case WM_HELP:
        answer = OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));
        break;
    case WM_QUERYDRAGICON:
        answer = reinterpret_cast<LRESULT>(OnQueryDragIcon());
        break;
    default:
        return false;
    }
    *result = answer;
    return true;
}

int CWnd::OnCreate(CREATESTRUCTW*)
{
    return static_cast<int>(Default());
}

void CWnd::OnDestroy()
{
    Default();
}

void CWnd::OnPaint()
{
    Default();
}

BOOL CWnd::OnEraseBkgnd(CDC*)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnSize(UINT, int, int)
{
    Default();
}

void CWnd::OnMove(int, int)
{
    Default();
}

void CWnd::OnTimer(UINT_PTR)
{
    Default();
}

void CWnd::OnMouseMove(UINT, CPoint)
{
    Default();
}

LRESULT CWnd::OnMouseLeave(WPARAM, LPARAM)
{
    return Default();
}

void CWnd::OnLButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonUp(UINT, CPoint)
{
    Default();
}

void CWnd::OnLButtonDblClk(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonDown(UINT, CPoint)
{
    Default();
}

void CWnd::OnRButtonUp(UINT, CPoint)
{
    Default();
}

BOOL CWnd::OnMouseWheel(UINT, short, CPoint)
{
    return static_cast<BOOL>(Default());
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    return static_cast<BOOL>(Default());
}

void CWnd::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnChar(UINT, UINT, UINT)
{
    Default();
}

void CWnd::OnSetFocus(CWnd*)
{
    Default();
}

void CWnd::OnKillFocus(CWnd*)
{
    Default();
}

void CWnd::OnEnable(BOOL)
{
    Default();
}

void CWnd::OnShowWindow(BOOL, UINT)
{
    Default();
}

BOOL CWnd::OnCommand(WPARAM, LPARAM)
{
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT)
{
    return reinterpret_cast<HBRUSH>(Default());
}

UINT CWnd::OnGetDlgCode()
{
    return static_cast<UINT>(Default());
}

LRESULT CWnd::OnNcHitTest(CPoint)
{
    return Default();
}

void CWnd::OnCaptureChanged(CWnd*)
{
    Default();
}

void CWnd::OnSysCommand(UINT, LPARAM)
{
    Default();
}

void CWnd::OnClose()
{
    Default();
}

void CWnd::OnActivate(UINT, CWnd*, BOOL)
{
    Default();
}

void CWnd::OnWindowPosChanged(WINDOWPOS*)
{
    Default();
}

void CWnd::OnGetMinMaxInfo(MINMAXINFO*)
{
    Default();
}

BOOL CWnd::OnQueryEndSession()
{
    return static_cast<BOOL>(Default());
}

BOOL CWnd::OnHelpInfo(HELPINFO*)
{
    return static_cast<BOOL>(Default());
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}

LRESULT CALLBACK CWnd::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* self = FromHandlePermanent(window);
    // A window of a class registered with this procedure that no object took.
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);

    const CurrentMessage previous = t_current;
    t_current = {window, message, wParam, lParam};
    ++t_handlerDepth;
    LRESULT result = 0;
    try
    {
        // Ahead of the object's own procedure, which may not pass on a message it does not know.
        if (message == UiJobsMessage())
            self->RunUiJobs();
        else
            result = self->WindowProc(message, wParam, lParam);
    }
    catch (const std::exception& exception)
    {
        LogFailure(L"message", message, &exception);
        result = FailedAnswer(message);
    }
    catch (...)
    {
        LogFailure(L"message", message, nullptr);
        result = FailedAnswer(message);
    }
    t_current = previous;
    --t_handlerDepth;
    if (message == WM_NCDESTROY)
    {
        self->Unbind();
        try
        {
            self->PostNcDestroy();
        }
        catch (const std::exception& exception)
        {
            LogFailure(L"cleanup after", message, &exception);
        }
        catch (...)
        {
            LogFailure(L"cleanup after", message, nullptr);
        }
    }
    return result;
}
