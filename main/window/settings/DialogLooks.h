#pragma once
// The coded looks the settings, wizard, warning, welcome and about dialogs give
// their controls when the style library does not know a control's style.
#include "toolkit/controls/ZoButton.h"
#include "toolkit/controls/ZoCtrl.h"

#include <windows.h>

// Background colours of the four button states and the text colour (COLORREF).
struct ButtonLook
{
    COLORREF normal;
    COLORREF hover;
    COLORREF pressed;
    COLORREF disabled;
    COLORREF text;
};

// Each colour looked up under prefix + "_DEFAULT", "_OVER", "_DOWN",
// "_DISABLED" and "_TEXT", with base's colour of that state as its default.
[[nodiscard]] ButtonLook LookUnderKeys(const ButtonLook& base, const wchar_t* prefix);
// The settings dialog's OK button: "SETTINGSDLG_BTNOK_..." over the coded colours.
[[nodiscard]] ButtonLook SettingsOkLook();
[[nodiscard]] COLORREF SettingsBackgroundColor();

// State colours (square, no gradient), text colour, bold, 16 pixels.
void ApplyButtonLook(CZoCtrl_Button& button, const ButtonLook& look);
// Text colour, size, weight and DT_ format of a label.
void ApplyLabelLook(CZoCtrl& label, COLORREF color, int size, bool bold, UINT format);

// DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX.
constexpr UINT kSingleLineFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
// Placement flags of every layout step: no repaint per control, the whole
// dialog is invalidated once at the end.
constexpr UINT kLayoutFlags = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;

// x of a window of size centred on the reference, the odd pixel rounded up.
[[nodiscard]] int CentredOrigin(int referenceOrigin, int referenceSize, int size);

// A memory bitmap of the client size, filled with background, handed to
// draw, then copied to the target DC.
template <typename Draw> void PaintBuffered(HDC target, const RECT& client, COLORREF background, Draw draw);
void FillRectColor(HDC dc, const RECT& rect, COLORREF color);

#include "platform/Handles.h"

template <typename Draw> void PaintBuffered(HDC target, const RECT& client, COLORREF background, Draw draw)
{
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        return;
    const UniqueDC memory(CreateCompatibleDC(target));
    const UniqueBitmap buffer(CreateCompatibleBitmap(target, width, height));
    if (!memory || !buffer)
        return;
    const HGDIOBJ old = SelectObject(memory.Get(), buffer.Get());
    FillRectColor(memory.Get(), client, background);
    draw(memory.Get());
    BitBlt(target, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY);
    SelectObject(memory.Get(), old);
}
