#pragma once
// The pop-up's window messages. The numbered ones are its contract with the
// hosted controls and with the cockpit itself; the private ones carry the
// fade and hide threads' posts and the host's jobs.
#include <windows.h>

namespace cockpit
{
namespace CockpitWindowMessage
{
// Show the stored address as the embedded page.
constexpr UINT kShowEmbeddedUrl = 2263;
// wParam height << 16 | width, lParam the without-header flag: let the control
// make its window inside the pop-up, then take it over.
constexpr UINT kCreateHostedControl = 2265;
// Same arguments: take the hosted control over.
constexpr UINT kTakeHostedControl = 2271;
constexpr UINT kClosePage = 2598;
// wParam the width (0 keeps it), lParam the height (not above 0 keeps it).
constexpr UINT kResizeHostedControl = 2599;

constexpr UINT kFadeStep = WM_APP + 0x160;
constexpr UINT kTakeNextMessage = WM_APP + 0x161;
constexpr UINT kDeadlineCheck = WM_APP + 0x162;
// A thread message: the host's jobs are waiting.
constexpr UINT kRunJobs = WM_APP + 0x163;
} // namespace CockpitWindowMessage
} // namespace cockpit
