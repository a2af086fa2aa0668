#pragma once
// What the driver page and its rows share of their looks: the atlas and the
// coded defaults of their solve-style buttons.
#include "toolkit/controls/ChildPlacement.h"
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"

namespace drivefresh
{
constexpr COLORREF kDriverFontDefault = 0x000000;
constexpr int kDriverButtonWidth = 150;

CString DriverAtlas();
// The button's style key, or else the coded colours, bold and centred; upper-case text either way.
void ApplyDriverButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey);
} // namespace drivefresh
