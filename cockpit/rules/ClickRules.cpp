/*
 * Narrows a child's notifications down to clicks, and matches a kept control's click against the
 * last press.
 */
#include "cockpit/rules/ClickRules.h"

namespace cockpit
{
bool CommandActs(WORD notifyCode, CockpitCommandSource source, const CockpitPress& press, uintptr_t control,
                 unsigned view)
{
    if (notifyCode != kCockpitClickCode)
        return false;
    if (source == CockpitCommandSource::kMessageButton)
        return true;
    // Control 0 also means "nothing pressed", so it is refused before the comparison could match
    // it.
    return control != 0 && press.control == control && press.view == view;
}
} // namespace cockpit
