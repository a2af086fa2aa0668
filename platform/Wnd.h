#pragma once
// The base of every window object: one C++ object bound to one HWND for the
// window's life, its messages routed to the virtual WindowProc.
//
//   class CClock : public CWnd
//   {
//       LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
//       {
//           if (message == WM_TIMER) ...
//           return CWnd::WindowProc(message, wParam, lParam);   // the system's default
//       }
//   };
//   // The class is registered with lpfnWndProc = CWnd::WndProc.
//   clock.CreateEx(0, kClockClass, L"Clock", WS_OVERLAPPEDWINDOW, rect, nullptr);
//
// The binding is made on WM_NCCREATE and undone on WM_NCDESTROY, after the
// object has seen that message; PostNcDestroy follows. An exception thrown by
// a handler never leaves the window procedure: the system's dispatcher cannot
// unwind it. The object owns nothing but the binding: its destructor unbinds a
// window that still lives but does not destroy it.
#include <windows.h>

class CWnd
{
  public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The bound window; null before creation and after destruction.
    [[nodiscard]] HWND GetSafeHwnd() const { return m_hWnd; }
    // The object bound to window, or null.
    [[nodiscard]] static CWnd* FromHandlePermanent(HWND window);

    // Creates a window of a class whose procedure is CWnd::WndProc; true when
    // the window exists and is bound to this object.
    [[nodiscard]] bool CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                                const RECT& rect, HWND parent, UINT id = 0, HINSTANCE instance = nullptr);
    bool DestroyWindow();

    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  protected:
    // Every message of the bound window; the base gives it to the system's default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // After the window is gone and the object unbound: the place for an object
    // that lives as long as its window to delete itself.
    virtual void PostNcDestroy() {}

    void Bind(HWND window);
    void Unbind();

    HWND m_hWnd = nullptr;
};
