#pragma once
// The settings wizard's entry: shows the wizard once per installation and
// answers whether it ended with OK.
class CWnd;

bool ShowSettingsWizardOnce(CWnd* owner);
