#pragma once
// The uninstall dialog's colours and button face, shared by the dialog and its
// leftover rows: the style store's values with their coded defaults.
#include "toolkit/controls/ZoButton.h"

#include <windows.h>

namespace appremover
{
[[nodiscard]] COLORREF UninstallerBackground();
// Flat buttons in the dialog's light face whose text takes the background colour.
void StyleUninstallerButton(CZoCtrl_Button& button, int fontSize);
} // namespace appremover
