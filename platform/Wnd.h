#pragma once
// The base of every window object: one C++ object bound to one HWND for the
// window's life, its messages routed through one window procedure to virtual
// handlers.
//
//   class CClock : public CWnd
//   {
//     protected:
//       int OnCreate(CREATESTRUCTW* create) override { SetTimer(1, 1000); return CWnd::OnCreate(create); }
//       void OnTimer(UINT_PTR id) override { Invalidate(FALSE); }
//       void OnPaint() override { CPaintDC dc(m_hWnd); ... }
//   };
//   RegisterWindowClassOnce(description);              // platform/WindowClass.h
//   clock.CreateEx(0, kClockClass, L"Clock", WS_OVERLAPPEDWINDOW, rect, nullptr);
//
// Life of a binding:
//   Create/CreateEx      binds the window as the system makes it (any class: a
//                        class whose procedure is not CWnd::WndProc is subclassed)
//   SubclassWindow/Attach bind a window made elsewhere (a dialog's item)
//   each message         WindowProc -> OnWndMsg -> the On... handler; a handler
//                        that does not answer itself calls Default(), which is
//                        the class's original procedure or DefWindowProc
//   WM_NCDESTROY         the object sees it, is unbound, then PostNcDestroy
// The destructor unbinds a window that still lives but does not destroy it.
//
// FromHandle gives the bound object of a window, or for a window the layer did
// not make (a plain BUTTON) a temporary wrapper that lives until the current
// message is done: keep the window handle, never the wrapper.
//
// An exception thrown by a handler never leaves the window procedure: the
// system's dispatcher cannot unwind it. It is logged and the message answers 0
// (WM_CREATE -1, so a window whose creation was interrupted is not made).
//
// Threads: a window belongs to the thread that made it. Other threads only
// post to it, through PostToUi (a job) or PostFromAnyThread (a message); both
// drop what comes after the window is gone, so nothing reaches a handle the
// system has given to another window since. The calls that act on the window,
// a plain PostMessage among them, write a trace line when another thread
// makes them.
#include "platform/Dc.h"
#include "platform/Geometry.h"

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

// The message-cracker header's macro of this name would replace the member.
#ifdef SubclassWindow
#undef SubclassWindow
#endif

class CString;

class CWnd
{
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The bound window; null before creation and after destruction.
    [[nodiscard]] HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The object bound to window, or null.
    [[nodiscard]] static CWnd* FromHandlePermanent(HWND window);
    // The bound object, else a temporary wrapper (see above); null for null.
    [[nodiscard]] static CWnd* FromHandle(HWND window);
    // Ends the temporary wrappers of this thread; the message pump calls it
    // between messages, unless a handler pumps inside its own message (a
    // nested modal loop): wrappers it holds stay valid until it returns.
    static void DeleteTempMap();
    // True while a handler of the layer runs on this thread.
    [[nodiscard]] static bool IsHandlingMessage();

    // Creation. Both answer true when the window exists and is bound to this
    // object; instance null is the module of this copy of the layer.
    [[nodiscard]] virtual bool Create(const wchar_t* className, const wchar_t* windowName, DWORD style,
                                      const RECT& rect, CWnd* parent, UINT id);
    [[nodiscard]] bool CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                                const RECT& rect, HWND parent, UINT id = 0, HINSTANCE instance = nullptr);
    virtual bool DestroyWindow();

    // From any thread: runs job on the window's thread, after the jobs posted
    // before it. A job posted after the window is destroyed, or still waiting
    // then, is dropped without running.
    void PostToUi(std::function<void()> job);
    // From any thread: posts the message while the window lives; false once
    // it is destroyed (or the post failed).
    bool PostFromAnyThread(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Binding a window made elsewhere. SubclassWindow routes its messages
    // through this object and gives them on to its own procedure; Attach only
    // lets FromHandle find the object.
    bool SubclassWindow(HWND window);
    bool SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    bool Attach(HWND window);
    HWND Detach();

    // Offered every message the layer's pump takes for this window or one of
    // its children before it is dispatched; true when it was dealt with.
    virtual BOOL PreTranslateMessage(MSG* message);

    // The system's calls on the bound window.
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    void GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
    void UpdateWindow()
    {
        CheckUiThread("UpdateWindow");
        ::UpdateWindow(m_hWnd);
    }
    BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    BOOL ShowWindow(int command)
    {
        CheckUiThread("ShowWindow");
        return ::ShowWindow(m_hWnd, command);
    }
    [[nodiscard]] BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE)
    {
        CheckUiThread("EnableWindow");
        return ::EnableWindow(m_hWnd, enable);
    }
    [[nodiscard]] BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    [[nodiscard]] BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    [[nodiscard]] CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    [[nodiscard]] CWnd* GetOwner() const { return FromHandle(::GetWindow(m_hWnd, GW_OWNER)); }
    [[nodiscard]] BOOL IsChild(const CWnd* window) const { return window && ::IsChild(m_hWnd, window->m_hWnd); }
    [[nodiscard]] CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    [[nodiscard]] int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    void SetFont(HFONT font, BOOL redraw = TRUE);
    [[nodiscard]] HFONT GetFont() const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure = nullptr);
    BOOL KillTimer(UINT_PTR id)
    {
        CheckUiThread("KillTimer");
        return ::KillTimer(m_hWnd, id);
    }
    CWnd* SetCapture()
    {
        CheckUiThread("SetCapture");
        return FromHandle(::SetCapture(m_hWnd));
    }
    [[nodiscard]] static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    static BOOL ReleaseCapture() { return ::ReleaseCapture(); }
    CWnd* SetFocus()
    {
        CheckUiThread("SetFocus");
        return FromHandle(::SetFocus(m_hWnd));
    }
    [[nodiscard]] static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    void ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }
    void ScreenToClient(RECT* rect) const;
    void ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
    void ClientToScreen(RECT* rect) const;
    // From another thread it waits for the window's thread: post instead.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        CheckUiThread("SendMessage");
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    // From another thread the handle may already be another window's: use PostFromAnyThread.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        CheckUiThread("PostMessage");
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    [[nodiscard]] DWORD GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    [[nodiscard]] DWORD GetExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    // Removes, then adds style bits; flags nonzero also applies the frame
    // change with SetWindowPos. True when the style changed.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
    void SetWindowText(const wchar_t* text)
    {
        CheckUiThread("SetWindowText");
        ::SetWindowTextW(m_hWnd, text);
    }
    int GetWindowText(wchar_t* text, int capacity) const { return ::GetWindowTextW(m_hWnd, text, capacity); }
    void GetWindowText(CString& text) const;
    [[nodiscard]] int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    // A DC of the client area, given back with ReleaseDC (or use CClientDC).
    [[nodiscard]] HDC GetDC() { return ::GetDC(m_hWnd); }
    int ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }
    // Asks for WM_MOUSELEAVE when the cursor leaves the window.
    BOOL TrackMouseLeave(DWORD hoverTime = HOVER_DEFAULT);

  protected:
    // Every message of the bound window. The base hands it to OnWndMsg and
    // what that leaves to DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Calls the handler of a message in the handler set; false for other messages.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The window's own procedure: the one it had before it was subclassed,
    // else the system's default.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message being handled now.
    LRESULT Default();
    // After the window is gone and the object unbound: the place for an object
    // that lives as long as its window to delete itself.
    virtual void PostNcDestroy() {}

    // The handler set. Each one's base does the default processing of its
    // message (and answers what that answered).
    virtual int OnCreate(CREATESTRUCTW* create);
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnMouseMove(UINT flags, CPoint point);
    // WM_MOUSELEAVE as it comes (the system passes 0, 0); see TrackMouseLeave.
    virtual LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    // The point is in screen coordinates, as the message carries it.
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    virtual void OnKeyDown(UINT key, UINT repeatCount, UINT flags);
    virtual void OnChar(UINT character, UINT repeatCount, UINT flags);
    virtual void OnSetFocus(CWnd* oldWindow);
    virtual void OnKillFocus(CWnd* newWindow);
    virtual void OnEnable(BOOL enable);
    virtual void OnShowWindow(BOOL show, UINT status);
    // WM_COMMAND; false leaves it to the default processing.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY; false leaves it to the default processing, true answers *result.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // All WM_CTLCOLOR... messages; kind is the CTLCOLOR_ value.
    virtual HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    virtual UINT OnGetDlgCode();
    virtual LRESULT OnNcHitTest(CPoint point);
    virtual void OnCaptureChanged(CWnd* window);
    virtual void OnSysCommand(UINT id, LPARAM lParam);
    virtual void OnClose();
    virtual void OnActivate(UINT state, CWnd* other, BOOL minimized);
    virtual void OnWindowPosChanged(WINDOWPOS* position);
    virtual void OnGetMinMaxInfo(MINMAXINFO* info);
    virtual BOOL OnQueryEndSession();
    virtual BOOL OnHelpInfo(HELPINFO* info);
    virtual HCURSOR OnQueryDragIcon();

  public:
    // The window procedure of every window the layer binds; register a class
    // with it, or with any other procedure and let Create subclass it.
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

  protected:
    // The creating calls bind through a creation hook; a dialog uses it too.
    static void BeginCreation(CWnd* window);
    static void EndCreation();

    // Cheap enough for every call that acts on the window: one read of the
    // thread's own block, and the trace line only on the wrong thread.
    void CheckUiThread(const char* call) const
    {
        if (m_uiThread != 0 && m_uiThread != ::GetCurrentThreadId())
            ReportOffThread(call);
    }

  private:
    void Bind(HWND window);
    void Unbind();
    void Subclass(HWND window);
    void ReportOffThread(const char* call) const;
    void RunUiJobs();

    WNDPROC m_superProc = nullptr; // the procedure the window had before it was subclassed
    // The thread the bound window belongs to; 0 while unbound.
    DWORD m_uiThread = 0;
    // What other threads reach: the window while it lives, and its waiting jobs.
    mutable std::mutex m_postLock;
    HWND m_postWindow = nullptr;
    std::vector<std::function<void()>> m_uiJobs;
};

// A run-time class test: the object as a T, or null.
//   if (auto* control = IsKindOf<CZoCtrl>(CWnd::FromHandle(window))) ...
// It holds across a module DLL's border too (a control that the DLL's copy of
// the layer made, cast in the program): measured with this toolchain, the
// static C++ runtime of each module compares classes by their mangled names, so
// the two copies of a class's type information are one class. Classes in an
// unnamed namespace are compared by address instead and never cast across.
template <typename T> [[nodiscard]] T* IsKindOf(CWnd* window)
{
    return dynamic_cast<T*>(window);
}
