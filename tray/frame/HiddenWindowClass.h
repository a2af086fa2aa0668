#pragma once
// The window class of the tray's hidden windows (the frame and the icon's
// window), registered once in this program.
void RegisterHiddenWindowClass(const wchar_t* className);
