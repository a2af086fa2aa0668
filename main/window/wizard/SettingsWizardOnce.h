#pragma once
// The settings wizard of the first start, shown once per installation.
#include "platform/Wnd.h"

// Runs the wizard over owner unless "SETTINGSWIZARD_SHOWN" is set, and sets it
// however the wizard ends. True only when it was shown now and ended with OK
// (the caller then opens the mobile wizard).
bool ShowSettingsWizardOnce(CWnd* owner);
