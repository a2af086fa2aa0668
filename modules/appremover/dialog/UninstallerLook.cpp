/*
 * Takes the uninstall dialog's background and button colours from the style store by key, each
 * with a coded fallback, and puts the button colours on a given button.
 */
#include "modules/appremover/dialog/UninstallerLook.h"

#include "toolkit/styles/StyleLookup.h"

namespace appremover
{
COLORREF UninstallerBackground()
{
    return GetStyleColor(L"ABOUTDLG_COLOR_BG", RGB(0, 125, 189));
}

void StyleUninstallerButton(CZoCtrl_Button& button, int fontSize)
{
    button.SetBackgroundColors(GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE", RGB(240, 240, 240)),
                               GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_OVER", RGB(255, 255, 255)),
                               GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DOWN", RGB(220, 220, 220)),
                               GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_DISABLED", RGB(70, 70, 70)), 0, false,
                               CLR_INVALID);
    // The fallback is the looked-up background, so a style that sets only that colour recolours
    // the text too.
    button.SetTextColor(GetStyleColor(L"ABOUTDLG_COLOR_BTNCLOSE_TEXT", UninstallerBackground()));
    button.SetFontSize(fontSize);
    button.SetMouseCursor(true, IDC_HAND);
}
} // namespace appremover
