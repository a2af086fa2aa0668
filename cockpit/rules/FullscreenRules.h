#pragma once
// Whether a full-screen program is in front, decided from facts about the
// foreground window and its parents, so the rules run without windows.
#include <windows.h>

#include <string>
#include <vector>

namespace cockpit
{
// What the full-screen test reads of one window.
struct FullscreenWindowFacts
{
    bool exists = true;
    // The desktop, the shell window or the first taskbar: never full screen.
    bool isDesktopOrShell = false;
    bool enabled = true;
    bool visible = true;
    RECT windowRect{};
    // The full rectangle of the window's monitor (not its work area).
    RECT monitorRect{};
    LONG style = 0;
};

// 0 when the window does not cover its monitor exactly, has a caption or a
// sizing frame, or is none of the user's; else (height << 16) + width.
[[nodiscard]] int FullscreenWindowSize(const FullscreenWindowFacts& window);

// The sizes of the foreground window and of its parents, nearest first: the
// foreground's own when it has no parent, else the first non-zero parent's,
// else the topmost parent's. Also gives the index of the window that decided.
struct FullscreenChainResult
{
    int size = 0;
    size_t decidingIndex = 0;
};
[[nodiscard]] FullscreenChainResult DecideFullscreenChain(const std::vector<int>& sizes);

// True when the image lies below one of the folders (the Windows folder and
// the system folders): such programs never block the cockpit. A prefix test
// on whole folder names, case-insensitive; "C:\MyWindows\game.exe" is not
// below "C:\Windows".
[[nodiscard]] bool IsImageBelowSystemFolder(const std::wstring& imagePath, const std::vector<std::wstring>& folders);
} // namespace cockpit
