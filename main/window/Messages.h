#pragma once
// Every private window message of the main program, by name, with what it
// carries. Values are fixed: tests and other programs post some of them.
// The toolkit's controls and the module pages have their own
// (toolkit/controls/Messages.h, framework/gui/Messages.h), as those windows
// live in more than this program.
#include "framework/gui/Messages.h"

#include <windows.h>

namespace MainMessage
{
// The main dialog.
constexpr UINT kDim = 1034;          // sent by the report window around its dialog: wParam 1 dim, 0 undim
constexpr UINT kRebootNeeded = 1036; // wParam 1: a restart is asked for (a page posts it too)
constexpr UINT kIgnoredFirst = 1075; // answered and otherwise ignored
constexpr UINT kIgnoredSecond = 1076;
constexpr UINT kMobileWizard = 1085; // logged and ignored: the wizard runs only by the dialog's own call
constexpr UINT kUpdateFound = 3026;  // the update thread's offer, once the window is ready
static_assert(kRebootNeeded == HostMessage::kRebootNeeded, "a page's restart request reaches the main dialog");

// The update dialog, posted by its download thread.
constexpr UINT kDownloadProgress = 2025;
constexpr UINT kDownloadStart = 2026;
constexpr UINT kDownloadEnd = 2027;

// The report dialog and the report window.
constexpr UINT kReportRebuild = 2030;
constexpr UINT kReportSlide = 1327;      // wParam the slide's phase
constexpr UINT kReportShowDialog = 1328; // a summary waits for the report dialog
constexpr UINT kReportEntryListed = 1329;
constexpr UINT kReportEntryShown = 1330;
constexpr UINT kReportSlideStep = 1331; // wParam the top, lParam the slide's generation (odd: the last step)

// The tab control.
constexpr UINT kTabsHideDetails = WM_USER + 102;
constexpr UINT kTabsShowDetails = WM_USER + 322; // wParam the product, lParam the sub-module
constexpr UINT kTabsSlide = WM_APP + 0x3C7;      // wParam the offset, lParam the phase
constexpr UINT kTabsBadges = WM_APP + 0x3C8;     // the badges changed

// Product events, each control's to its own window: wParam the ProductEvent, lParam the sub-module.
constexpr UINT kRowProductEvent = WM_APP + 0x3C3;
constexpr UINT kPageProductEvent = WM_APP + 0x3C5;
constexpr UINT kBandMachineEvent = WM_APP + 0x3D1; // also the machine's busy and idle
constexpr UINT kTileProductEvent = WM_APP + 0x3D2;
// A check row's menu is built again; wParam 1 when it is enabled.
constexpr UINT kRowMenuRebuild = 3130;

// The widgets.
constexpr UINT kSpeedState = WM_USER + 132; // wParam the switch state
constexpr UINT kSpeedProgress = WM_USER + 133;
constexpr UINT kMonitorReading = WM_USER + 141;   // a new reading waits in the source
constexpr UINT kNewsReminderDone = WM_USER + 143; // wParam the sub-module, lParam the product
constexpr UINT kNewsAnswer = WM_USER + 144;       // the news store's answer waits in the query
} // namespace MainMessage
