#pragma once
// A page that runs its own module's check asks the product machine for it
// from a timer of its own, never waiting on the machine: at once when the
// product is free, else again a little later while the product runs
// something other than this check.
//
//   void CMyPage::OnTimer(UINT_PTR id)
//   {
//       KillTimer(id);
//       if (const UINT again = id == kTimerId ? PollPageCheck(*this, kBusyPollMs) : 0)
//           SetTimer(kTimerId, again);
//   }
#include "framework/gui/BaseCheckModuleGUICtrl.h"

#include <windows.h>

// The page's sub-module state (the module's own for a page without a sub-module); initial without a product.
[[nodiscard]] int PageModuleState(const CBaseCheckModuleGUICtrl& page);
// Asks for the page's check when the product is free; answers how long to wait before asking again
// (busyPollMs while the product is busy with anything but this check), 0 for no more.
UINT PollPageCheck(const CBaseCheckModuleGUICtrl& page, UINT busyPollMs);
