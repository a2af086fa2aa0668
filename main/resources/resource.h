#pragma once
// Resource identifiers of Altivo.exe.
#define IDD_ALTIVO_DIALOG 102
#define IDD_AUTOUPDATE_DIALOG 105

// The main window's icons: 500 by default, 501 to 503 for the product kinds 1 to 3.
#define IDI_ALTIVO 500
#define IDI_ALTIVO_KIND1 501
#define IDI_ALTIVO_KIND2 502
#define IDI_ALTIVO_KIND3 503
