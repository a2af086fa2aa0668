#pragma once
// A page that runs its own module's check asks the product machine for it
// from a timer of its own, never waiting on the machine: at once when the
// product is free, else again a little later while the product runs
// something other than this check.
//
//   PageCheckTimer m_checkTimer{*this, *this}; // the page's window, the page
//   void CMyPage::OnTimer(UINT_PTR id) { m_checkTimer.OnTick(id); }
//   ... m_checkTimer.Arm(); // when the page wants its check
#include "framework/gui/BaseCheckModuleGUICtrl.h"

#include <windows.h>

class CWnd;

// The page's sub-module state (the module's own for a page without a sub-module); initial without a product.
[[nodiscard]] int PageModuleState(const CBaseCheckModuleGUICtrl& page);
// Asks for the page's check when the product is free; answers how long to wait before asking again
// (busyPollMs while the product is busy with anything but this check), 0 for no more.
UINT PollPageCheck(const CBaseCheckModuleGUICtrl& page, UINT busyPollMs);

// The page's check timer on the page's own window. Every tick is one-shot:
// the tick kills its timer, and the check's timer arms again only while the
// product is busy with something else.
class PageCheckTimer
{
  public:
    static constexpr UINT_PTR kTimerId = 1125;
    static constexpr UINT kFirstPollMs = 100;
    static constexpr UINT kBusyPollMs = 1000;

    PageCheckTimer(CWnd& window, const CBaseCheckModuleGUICtrl& page) : m_window(window), m_page(page) {}

    // Nothing while the window is not made yet: its creation arms the timer then.
    void Arm(UINT milliseconds = kFirstPollMs) const;
    // The window's timer tick, whichever timer it is.
    void OnTick(UINT_PTR id) const;

  private:
    CWnd& m_window;
    const CBaseCheckModuleGUICtrl& m_page;
};
