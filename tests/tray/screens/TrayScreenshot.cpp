// Takes the tray program's picture inside Wine's virtual desktop, where the
// taskbar shows notification-area icons: a balloon on the tray's icon, its menu
// opened as a right click opens it, then the whole screen saved as a PNG from
// the screen's device context (the desktop is Wine's own window, which a
// capture from outside the prefix does not see drawn). The picture is taken
// once the balloon and the menu are both on the screen and painted, never
// after a guessed time.
//   TrayScreenshot.exe <png path>
#include "tests/support/ScreenCapture.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace
{
constexpr UINT kIconId = 130;
constexpr UINT kIconCallback = 32778;
// Generous bounds for a desktop on a busy machine; each wait ends as soon as its window is there.
constexpr DWORD kWindowWaitMs = 120'000;
constexpr DWORD kPollMs = 50;
constexpr int kMenuLeftOfCorner = 560;
constexpr int kMenuAboveCorner = 40;
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr wchar_t kBalloonClass[] = L"tooltips_class32";

struct Search
{
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK FindShown(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (wcscmp(className, search->className) != 0 || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A shown top-level window of the class that has painted all it was asked to.
HWND PaintedWindowOf(const wchar_t* className)
{
    Search search{className, nullptr};
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr || GetUpdateRect(search.found, nullptr, FALSE))
        return nullptr;
    return search.found;
}

bool WaitForPainted(const wchar_t* className, const char* what)
{
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += kPollMs)
    {
        if (PaintedWindowOf(className) != nullptr)
            return true;
        Sleep(kPollMs);
    }
    std::fprintf(stderr, "no %s on the screen within %lu ms\n", what, kWindowWaitMs);
    return false;
}

HWND FindTrayWindow()
{
    for (DWORD waited = 0; waited < kWindowWaitMs; waited += kPollMs)
    {
        if (const HWND window = FindWindowW(L"CSystemTray", nullptr))
            return window;
        Sleep(kPollMs);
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
    const bool balloon = WaitForPainted(kBalloonClass, "balloon");

    // The menu opens at the cursor, as after a right click on the icon; left of
    // the balloon, so both show.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - kMenuLeftOfCorner, GetSystemMetrics(SM_CYSCREEN) - kMenuAboveCorner);
    PostMessageW(tray, kIconCallback, kIconId, WM_RBUTTONUP);
    const bool menu = WaitForPainted(kMenuClass, "menu");

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return 4;
    const bool saved = TestSupport::SaveScreen(argv[1]);
    Gdiplus::GdiplusShutdown(token);
    if (!saved)
        return 5;
    // The picture is kept either way; the exit code tells what it lacks.
    return balloon && menu ? 0 : 6;
}
