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
// The report dialog of summary reports.
#define IDD_REPORT_DIALOG 108

// The main window's icons: 500 by default, 501 to 503 for the product kinds 1 to 3.
#define IDI_ALTIVO 500
#define IDI_ALTIVO_KIND1 501
#define IDI_ALTIVO_KIND2 502
#define IDI_ALTIVO_KIND3 503
