#pragma once
// The private window messages of the module pages, by name. A page lives in a
// module DLL but its window sits in the host's window tree: these values are
// kept apart from the host programs' (main/window/Messages.h) and the
// toolkit's (toolkit/controls/Messages.h).
#include <windows.h>

namespace PageMessage
{
// Posted by the default head's product events to itself; wParam one of its kAnimation values.
constexpr UINT kHeadProductChanged = WM_USER + 0x2A5;
// Posted by the default page's product events to itself; wParam the ProductEvent, lParam the sub-module.
constexpr UINT kPageProductEvent = WM_USER + 0x2B7;
} // namespace PageMessage
