#pragma once
// The private window messages of the toolkit's controls, by name: the ones a
// control posts to itself from its worker threads, and the ones it sends to
// its parent or owner, which live in every program and module that draws with
// the toolkit. A program's own ids are in its Messages.h (main/window,
// tray/frame); none may take a value listed here.
#include <windows.h>

namespace ControlMessage
{
// To the owner of a modal box or wizard: wParam 1 while it is open, 0 once it is gone.
constexpr UINT kOwnerNotice = WM_USER + 10;
// To a combo box's parent: an item was chosen; wParam the combo box's control id.
constexpr UINT kComboItemChosen = WM_USER + 0x111;

// Posted by a control's worker to its own window.
constexpr UINT kStateFrameAdvanced = WM_APP + 0x151;    // the animation moved on a frame
constexpr UINT kProgressSmoothStep = WM_APP + 0x152;    // wParam the shown value
constexpr UINT kProgressSmoothSettled = WM_APP + 0x153; // wParam the target reached
constexpr UINT kToolTipPlace = WM_APP + 0x160;
constexpr UINT kToolTipApplyAlpha = WM_APP + 0x161;
constexpr UINT kToolTipShow = WM_APP + 0x162;
constexpr UINT kToolTipFadeOut = WM_APP + 0x163;
} // namespace ControlMessage
