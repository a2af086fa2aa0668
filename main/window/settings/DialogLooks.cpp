/*
 * Holds shared styling helpers for dialogs: button looks whose colours come from style keys with
 * coded defaults, functions that apply a look to a control, and small helpers for centring and
 * filling.
 */
#include "main/window/settings/DialogLooks.h"

#include "toolkit/styles/StyleLookup.h"

#include <cmath>
#include <string>

namespace
{
constexpr int kButtonFontSize = 16;

COLORREF Under(const wchar_t* prefix, const wchar_t* suffix, COLORREF defaultColor)
{
    return GetStyleColor(CString((std::wstring(prefix) + suffix).c_str()), defaultColor);
}
} // namespace

// Each key is the prefix plus a suffix, such as SETTINGSDLG_BTNOK_OVER; a colour whose key is not
// set keeps the one from base.
ButtonLook LookUnderKeys(const ButtonLook& base, const wchar_t* prefix)
{
    return ButtonLook{Under(prefix, L"_DEFAULT", base.normal), Under(prefix, L"_OVER", base.hover),
                      Under(prefix, L"_DOWN", base.pressed), Under(prefix, L"_DISABLED", base.disabled),
                      Under(prefix, L"_TEXT", base.text)};
}

COLORREF SettingsBackgroundColor()
{
    return GetStyleColor(L"SETTINGSDLG_BG", 0xBD7D00);
}

ButtonLook SettingsOkLook()
{
    return LookUnderKeys(ButtonLook{0xF0F0F0, 0xFFFFFF, 0xDCDCDC, 0x464646, SettingsBackgroundColor()},
                         L"SETTINGSDLG_BTNOK");
}

void ApplyButtonLook(CZoCtrl_Button& button, const ButtonLook& look)
{
    button.SetBackgroundColors(look.normal, look.hover, look.pressed, look.disabled, 0, false,
                               CZoCtrl_Button::kGradientFromNormal);
    button.SetTextColor(look.text);
    button.SetBold(true);
    button.SetFontSize(kButtonFontSize);
}

void ApplyLabelLook(CZoCtrl& label, COLORREF color, int size, bool bold, UINT format)
{
    label.SetTextColor(color);
    label.SetFontSize(size);
    label.SetBold(bold);
    label.SetTextFormat(format);
}

int CentredOrigin(int referenceOrigin, int referenceSize, int size)
{
    // Halves are rounded up, also below zero: a reference of 105 and a size of 100 shift by 3,
    // while a size 5 larger than the reference shifts by -2.
    return referenceOrigin + static_cast<int>(std::ceil((referenceSize - size) * 0.5));
}

void FillRectColor(HDC dc, const RECT& rect, COLORREF color)
{
    const UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &rect, brush.Get());
}
