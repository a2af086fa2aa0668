/*
 * Creates a pop-up window whose messages go first to an optional caller's function, then to a dark
 * background fill, and last to DefWindowProcW.
 */
#include "tests/main/window/gallery/GalleryBackdrop.h"

namespace
{
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> g_handle;

LRESULT CALLBACK BackdropProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (g_handle && g_handle(window, message, wParam, lParam, &result))
        return result;
    if (message == WM_ERASEBKGND)
    {
        RECT client{};
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(RGB(58, 58, 58));
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        // Nonzero tells Windows that the background is already erased.
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
} // namespace

HWND MakeGalleryBackdrop(const wchar_t* className, std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handle)
{
    // Stored before the window is created, because CreateWindowExW sends its first messages,
    // WM_CREATE among them, before it returns. There is one handler for the process: a second call
    // replaces the first window's.
    g_handle = std::move(handle);
    WNDCLASSEXW description{};
    description.cbSize = sizeof(description);
    description.lpfnWndProc = BackdropProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = className;
    RegisterClassExW(&description);
    return CreateWindowExW(0, className, L"Altivo", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 140, 160, 1000, 700,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void CALLBACK EndGallery(HWND, UINT, UINT_PTR, DWORD)
{
    ExitProcess(0);
}
