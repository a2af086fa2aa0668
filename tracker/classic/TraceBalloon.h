#pragma once
// A debugging aid of the classic tracker, switched on by install.cfg [install]
// TrackingTraceBalloon=1: a notification-area icon of the desktop window whose
// balloon shows each request as it is built, with the same title and text in
// the trace log. Only the worker uses it: Show at its start, Report per
// request, Remove at its end.
#include "tracker/core/TrackerEnvironment.h"
#include "tracker/core/TrackerHit.h"

#include <string>

namespace tracker
{
class TraceBalloon
{
  public:
    explicit TraceBalloon(NotifyIconCall notifyIcon);
    ~TraceBalloon();
    TraceBalloon(const TraceBalloon&) = delete;
    TraceBalloon& operator=(const TraceBalloon&) = delete;

    void Show();
    // One request built for the hit (its value as the request carries it).
    void Report(const TrackerHit& hit, const std::wstring& productName);
    void Remove();

  private:
    NOTIFYICONDATAW IconData(UINT flags) const;

    NotifyIconCall m_notifyIcon;
    bool m_shown = false;
    // A custom variable shows the request before it again.
    std::wstring m_title;
    std::wstring m_text;
};
} // namespace tracker
