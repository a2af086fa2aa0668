#pragma once
// Which command of a child the pop-up acts on. A toolkit button tells its
// parent of a click, and also of the pointer coming onto it, leaving it and of
// a double click; only a click acts. The pop-up's own controls (the close and
// reset buttons, the picture's click areas) stay from one page to the next,
// and a press, a hover or a release that began on the page before would stay
// with them: their click acts only when the left button went down on that
// same control while the same page was shown. A message's own buttons are made
// new for it, so nothing that began on another message reaches them.
#include <windows.h>

#include <cstdint>

namespace cockpit
{
// The toolkit button's click notification (CZoCtrl_Button::kNotifyClick).
constexpr WORD kCockpitClickCode = 0;

// Where the left button last went down: the pop-up's child, and the page
// shown then (each page the pop-up begins takes the next number). Control 0:
// nothing of the pop-up's was pressed.
struct CockpitPress
{
    uintptr_t control = 0;
    unsigned view = 0;
};

enum class CockpitCommandSource
{
    kMessageButton, // made for the shown message
    kOwnControl,    // the pop-up's own, kept across pages
};

// True when the command of that control, shown on page view, is acted on.
[[nodiscard]] bool CommandActs(WORD notifyCode, CockpitCommandSource source, const CockpitPress& press,
                               uintptr_t control, unsigned view);
} // namespace cockpit
