#pragma once
// Resource identifiers of Altivo.exe.
#define IDD_ALTIVO_DIALOG 102
#define IDD_AUTOUPDATE_DIALOG 105
// The high-speed settings dialog.
#define IDD_ZEZIVUZIZSETTINGS_DIALOG 110
// The settings, tray shutdown warning, settings wizard, welcome and about dialogs.
#define IDD_ABOUTBOX 103
#define IDD_WELCOME_DIALOG 107
#define IDD_SETTINGS_DIALOG 109
#define IDD_TRAYSHUTDOWNWARNING_DIALOG 111
#define IDD_SETTINGSWIZARD_DIALOG 112
