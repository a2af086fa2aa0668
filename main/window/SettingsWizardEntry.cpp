#include "main/window/SettingsWizardEntry.h"

bool ShowSettingsWizardOnce(CWnd*)
{
    // No wizard in this build: it never ends with OK.
    return false;
}
