// Takes the tray program's picture inside Wine's virtual desktop, where the
// taskbar shows notification-area icons: a balloon on the tray's icon, its menu
// opened as a right click opens it, then the whole screen saved as a PNG from
// the screen's device context (the desktop is Wine's own window, which a
// capture from outside the prefix does not see drawn).
//   TrayScreenshot.exe <png path>
#include "tests/support/ScreenCapture.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr UINT kIconId = 130;
constexpr UINT kIconCallback = 32778;
constexpr DWORD kSettleMs = 1500;
constexpr int kTries = 100;
constexpr int kMenuLeftOfCorner = 560;
constexpr int kMenuAboveCorner = 40;

HWND FindTrayWindow()
{
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        if (const HWND window = FindWindowW(L"CSystemTray", nullptr))
            return window;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const HWND tray = FindTrayWindow();
    if (tray == nullptr)
    {
        std::fprintf(stderr, "no tray icon window\n");
        return 3;
    }
    // Any process may show a balloon on an icon it names by window and id.
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = tray;
    data.uID = kIconId;
    data.uFlags = NIF_INFO;
    wcscpy_s(data.szInfoTitle, L"Low disk space");
    wcscpy_s(data.szInfo, L"Only 4 % is free on drive C:. Junk files there take up 2.1 GB.");
    data.dwInfoFlags = NIIF_INFO;
    data.uTimeout = 30000;
    Shell_NotifyIconW(NIM_MODIFY, &data);
    Sleep(kSettleMs);

    // The menu opens at the cursor, as after a right click on the icon; left of
    // the balloon, so both show.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - kMenuLeftOfCorner, GetSystemMetrics(SM_CYSCREEN) - kMenuAboveCorner);
    PostMessageW(tray, kIconCallback, kIconId, WM_RBUTTONUP);
    Sleep(kSettleMs);

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 4;
    const bool saved = TestSupport::SaveScreen(argv[1]);
    Gdiplus::GdiplusShutdown(token);
    return saved ? 0 : 5;
}
