#pragma once
// What the software update page and its rows share of their looks: the
// atlas, the font colour, the column width and the coded look of the buttons.
#include "toolkit/controls/ZoButton.h"

namespace softrefresh
{
constexpr COLORREF kSoftwareFontDefault = 0x000000;
constexpr int kSoftwareColumnWidth = 150;
constexpr COLORREF kSoftwareRowBackground = 0xFFFFFF;
constexpr COLORREF kSoftwarePageBackground = 0xDCDCDC;

CString SoftwareAtlas();
[[nodiscard]] COLORREF SoftwareFontColor();
[[nodiscard]] int SoftwareColumnWidth();
// The button's style key, or else the coded colours, bold, centred, single line.
void ApplySoftwareButtonLook(CZoCtrl_Button& button, const wchar_t* styleKey);
} // namespace softrefresh
