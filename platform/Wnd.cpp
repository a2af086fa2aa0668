#include "platform/Wnd.h"

#include "outside/crashhandler/include/CrashHandler.h"

namespace
{
// A window property rather than the user data slot, which stays free for the
// window's own use, and one name for windows and dialogs alike.
constexpr wchar_t kBindingProperty[] = L"Altivo.CWnd";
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

bool CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                    HWND parent, UINT id, HINSTANCE instance)
{
    if (m_hWnd)
        return false;
    const HWND created =
        CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                        instance ? instance : GetModuleHandleW(nullptr), this);
    if (!created)
    {
        // A creation refused on WM_NCCREATE may have bound the window it then destroyed.
        Unbind();
        return false;
    }
    return m_hWnd == created;
}

bool CWnd::DestroyWindow()
{
    return m_hWnd && ::DestroyWindow(m_hWnd);
}

void CWnd::Bind(HWND window)
{
    m_hWnd = window;
    SetPropW(window, kBindingProperty, this);
}

void CWnd::Unbind()
{
    if (!m_hWnd)
        return;
    if (FromHandlePermanent(m_hWnd) == this)
        RemovePropW(m_hWnd, kBindingProperty);
    m_hWnd = nullptr;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (auto* self = static_cast<CWnd*>(create->lpCreateParams); self && !self->m_hWnd)
            self->Bind(window);
    }
    CWnd* self = FromHandlePermanent(window);
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) and after the object let go.
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);

    LRESULT result = 0;
    try
    {
        result = self->WindowProc(message, wParam, lParam);
    }
    catch (...)
    {
        CrashHandlerTraceW(TraceLevel::kError, L"WND ### message 0x%04X failed", message);
    }
    if (message == WM_NCDESTROY)
    {
        self->Unbind();
        try
        {
            self->PostNcDestroy();
        }
        catch (...)
        {
            CrashHandlerTraceW(TraceLevel::kError, L"WND ### cleanup after destruction failed");
        }
    }
    return result;
}
