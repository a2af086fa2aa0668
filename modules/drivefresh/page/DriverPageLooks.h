#pragma once
// What the driver page and its rows share of their looks: the atlas, the
// coded defaults of their solve-style buttons, and placing a child.
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"

namespace drivefresh
{
constexpr COLORREF kDriverFontDefault = 0x000000;
constexpr int kDriverButtonWidth = 150;

CString DriverAtlas();
// The button's style key, or else the coded colours, bold and centred; upper-case text either way.
void ApplyDriverButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey);
// A child at a rectangle of its parent, never with a negative size.
void PlaceChild(CZoCtrl& control, const RECT& rect);
void FillWithColor(HDC dc, const RECT& rect, COLORREF color);
} // namespace drivefresh
