#pragma once
// Every private window message of the tray program, by name. Values are
// fixed: tests and the shell's icon callback rely on them.
#include <windows.h>

namespace TrayMessage
{
// The frame.
constexpr UINT kUpdateAvailable = WM_USER + 101; // posted by the update check: a newer version is offered
constexpr UINT kQuickAttendance = WM_USER + 102;
constexpr UINT kRunStarted = WM_USER + 103; // from the request handler: a check or resolve starts
constexpr UINT kRunEnded = WM_USER + 104;   // ... or ends
// The icon.
constexpr UINT kIconCallback = 32778; // the shell's notices of the icon
constexpr UINT kMenuRefresh = 6545;   // sent before the icon's menu opens
} // namespace TrayMessage
