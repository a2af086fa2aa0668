// A program with one top-level window for the process-closing tests.
//   window_probe polite     ends with exit code 7 when its window is asked to close
//   window_probe stubborn   ignores the request; only termination ends it
#include <windows.h>

#include <cwchar>

namespace
{
constexpr int kClosedPolitely = 7;
bool g_stubborn = false;

LRESULT CALLBACK ProbeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        if (!g_stubborn)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(kClosedPolitely);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_stubborn = argc > 1 && wcscmp(argv[1], L"stubborn") == 0;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ProbeWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"AltivoWindowProbe";
    RegisterClassW(&windowClass);
    if (!CreateWindowExW(0, windowClass.lpszClassName, L"Altivo window probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                         nullptr, nullptr, windowClass.hInstance, nullptr))
        return 2;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
