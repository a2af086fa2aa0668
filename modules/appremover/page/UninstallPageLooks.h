#pragma once
// What the uninstall page and its rows share of drawing and placing children.
#include "toolkit/controls/ZoCtrl.h"

namespace appremover
{
// Single line, vertically centred, ellipsis, no prefix; the second right aligned.
constexpr UINT kLeftLine = 0x8824;
constexpr UINT kRightLine = 0x8826;
constexpr COLORREF kUninstallFontDefault = 0x000000;
constexpr COLORREF kUninstallRowBackground = 0xFFFFFF;
constexpr COLORREF kUninstallBackground = RGB(220, 220, 220);

// A child at a rectangle of its parent, never with a negative size.
void PlaceChild(CZoCtrl& control, const RECT& rect);
[[nodiscard]] bool Shown(CZoCtrl& control);
void FillWithColor(HDC dc, const RECT& rect, COLORREF color);
// Where a row's children draw: the list's picture when the row itself draws there.
CWnd* ChildTarget(CZoCtrl& row);
// The toolkit's picture atlas.
CString UninstallAtlas();
} // namespace appremover
