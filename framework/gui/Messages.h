#pragma once
// The window messages of the module pages, by name: their private ones, and
// those they post to their host. A page lives in a module DLL but its window
// sits in the host's window tree: the private values are kept apart from the
// host programs' (main/window/Messages.h) and the toolkit's
// (toolkit/controls/Messages.h).
#include <windows.h>

namespace PageMessage
{
// Posted by the default head's product events to itself; wParam one of its kAnimation values.
constexpr UINT kHeadProductChanged = WM_USER + 0x2A5;
// Posted by the default page's product events to itself; wParam the ProductEvent, lParam the sub-module.
constexpr UINT kPageProductEvent = WM_USER + 0x2B7;
} // namespace PageMessage

// What a page posts to its host's windows; the values are fixed.
namespace HostMessage
{
// To the top-level window; wParam 1: the user asked to restart Windows now.
constexpr UINT kRebootNeeded = WM_USER + 12;
// To the page's parent: the page has nothing to show, its details may close.
constexpr UINT kCloseDetails = 1126;
} // namespace HostMessage
