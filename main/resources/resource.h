#pragma once
// Resource identifiers of Altivo.exe.
#define IDD_ALTIVO_DIALOG 102
#define IDD_AUTOUPDATE_DIALOG 105
// The high-speed settings dialog.
#define IDD_ZEZIVUZIZSETTINGS_DIALOG 110
