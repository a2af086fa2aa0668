#pragma once
// What the main window takes from the installation: the product code (the
// key of its first-run mark and of its title override), the edition label of
// its run events, its default title, the product kind that picks its icon
// and whether it shows the foot bar. Read from the product configuration's
// [install] section ("productcode", "edition", "maindlgtitle", "productkind",
// "footbar").
#include "foundation/text/KvString.h"

struct DialogInstallValues
{
    KvString productCode;
    KvString editionLabel;
    KvString defaultTitle;
    int productKind = 0; // 1, 2, 3; 0 none
    bool footBarShown = true;
};

DialogInstallValues ReadDialogInstallValues();
// Group icon of the product kind: 501, 502, 503 for kinds 1 to 3, else 500.
int IconOfProductKind(int kind);
