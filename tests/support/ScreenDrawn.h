#pragma once
// A program that shows a screen for scripts/screenshots.sh says when the screen
// is drawn, so the picture is taken then and not after a guessed time, which a
// busy machine overruns. The script names a folder in ALTIVO_SCREEN_DRAWN; once
// a visible window of the thread is up and no paint is owed, the program makes
// "<screen>.drawn" there, and the script removes the file once it has the
// picture. A screen that needs more (a dialog over a backdrop, a state reached
// later) says so with its own readiness. Without the variable nothing is written and the programs run as
// they always do.
//
//   SignalWhenDrawn(L"page");                          // before or after showing; any message loop serves it
//   SignalWhenDrawn(L"dialog", [] { return TestSupport::ShownTopLevelWindows() >= 2; });
//   HoldUntilPhotographed(L"page", std::chrono::seconds(12));  // signals and pumps until the picture is taken
#include "platform/MessagePump.h"
#include "tests/support/PumpWait.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace TestSupport
{
constexpr wchar_t kScreenDrawnVariable[] = L"ALTIVO_SCREEN_DRAWN";
// How often a waiting signal looks whether the screen is drawn.
constexpr UINT kDrawnPollMs = 100;

// The marker file of screen; empty when no script asks.
inline std::wstring ScreenDrawnMarker(const std::wstring& screen)
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(kScreenDrawnVariable, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || screen.empty())
        return {};
    std::wstring path(folder);
    if (path.back() != L'\\')
        path += L'\\';
    return path + screen + L".drawn";
}

namespace ScreenDrawnDetail
{
inline std::wstring g_pendingScreen;
inline std::function<bool()> g_ready;
inline UINT_PTR g_timer = 0;

inline BOOL CALLBACK CountShownWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    RECT area{};
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && GetWindowRect(window, &area) &&
        area.right > area.left && area.bottom > area.top)
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

inline BOOL CALLBACK PaintNow(HWND window, LPARAM)
{
    if (IsWindowVisible(window))
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return TRUE;
}
} // namespace ScreenDrawnDetail

// The visible top-level windows of this process that have an area.
inline int ShownTopLevelWindows()
{
    int count = 0;
    EnumWindows(ScreenDrawnDetail::CountShownWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

namespace ScreenDrawnDetail
{
// A timer message comes only when no paint is waiting ahead of it, so a shown
// window is drawn by the time it runs; paints owed since are made at once.
inline void CALLBACK OnPoll(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_pendingScreen.empty() || !(g_ready ? g_ready() : ShownTopLevelWindows() > 0))
        return;
    EnumThreadWindows(GetCurrentThreadId(), PaintNow, 0);
    GdiFlush();
    const std::wstring marker = ScreenDrawnMarker(g_pendingScreen);
    const HANDLE file =
        CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    g_pendingScreen.clear();
    g_ready = nullptr;
}
} // namespace ScreenDrawnDetail

// Signals screen once ready answers true (by default: once the process shows a
// window) and this thread has nothing left to paint, from the thread's next
// message loop on, a dialog's modal loop included. A signal not yet given is
// replaced by the new one. False when no script asks.
inline bool SignalWhenDrawn(const std::wstring& screen, std::function<bool()> ready = {})
{
    const std::wstring marker = ScreenDrawnMarker(screen);
    if (marker.empty())
        return false;
    DeleteFileW(marker.c_str());
    ScreenDrawnDetail::g_pendingScreen = screen;
    ScreenDrawnDetail::g_ready = std::move(ready);
    if (ScreenDrawnDetail::g_timer == 0)
        ScreenDrawnDetail::g_timer = SetTimer(nullptr, 0, kDrawnPollMs, ScreenDrawnDetail::OnPoll);
    return ScreenDrawnDetail::g_timer != 0;
}

// True once screen was signalled and its picture taken (the script removed the marker).
inline bool ScreenPhotographed(const std::wstring& screen)
{
    const std::wstring marker = ScreenDrawnMarker(screen);
    return !marker.empty() && ScreenDrawnDetail::g_pendingScreen != screen &&
           GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Keeps the screen up, its messages flowing, until its picture is taken or
// patience has passed; without a script asking, for the whole patience.
inline void HoldUntilPhotographed(const std::wstring& screen, std::chrono::milliseconds patience)
{
    if (!SignalWhenDrawn(screen))
    {
        PumpFor(static_cast<int>(patience.count()));
        return;
    }
    (void)PumpUntil([&] { return ScreenPhotographed(screen); }, patience);
}
} // namespace TestSupport
