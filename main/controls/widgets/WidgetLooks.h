#pragma once
// What the dashboard's widgets share of their looks: the start rectangles and
// ids of their windows; for the CPU and temperature widgets also the headline
// and value labels, their places, and where the monitoring modules lie.
#include "toolkit/controls/ZoCtrlLabel.h"

#include <windows.h>

#include <string>

namespace WidgetLooks
{
constexpr RECT kWindowStart{0, 0, 10, 10};
constexpr RECT kChildStart{0, 0, 1, 1};
constexpr UINT kWidgetId = 1;
constexpr UINT kPartId = 1;
constexpr int kHeadlineTop = 17;
constexpr int kValueBottomSpace = 56;
constexpr int kValueHeight = 46;

// <program folder>\modules\<name>\<name>.dll
std::wstring ModulePathInProgramFolder(const wchar_t* name);
// Centred, multi-line, 14 pixels bold with a line spacing of 0.8.
void MakeHeadline(CZoCtrl_Label& label, COLORREF color, const wchar_t* textId);
// Centred at the bottom, one line, the light face at 32 pixels bold.
void MakeValueLabel(CZoCtrl_Label& label, COLORREF color);
// The headline two lines high at the top, the value above the bottom.
void PlaceHeadlineAndValue(CZoCtrl_Label& headline, CZoCtrl_Label& value, int width, int height);
} // namespace WidgetLooks
