/*
 * Maps each style to its lookup key and coded default, and gathers the values the layout needs
 * into one CockpitMetrics. Colours and integers have separate functions, and a style passed to the
 * wrong one gives 0. Some integer defaults come from a further call of CockpitStyleInt, so
 * changing one key can also move styles whose own key is not set.
 */
#include "cockpit/window/CockpitStyles.h"

#include "toolkit/styles/StyleLookup.h"

namespace cockpit
{
COLORREF CockpitStyleColor(CockpitStyle style)
{
    switch (style)
    {
    case CockpitStyle::kBackground:
        // Read as a COLORREF, whose lowest byte is red, this default is red 0, green 125, blue
        // 189.
        return GetStyleColor(L"COCKPITCTRL_COLOR_BG", 0xBD7D00);
    case CockpitStyle::kHeaderBackground:
        // The inner lookup is an argument, so it runs first even when COMPANY_LOGO_BG is set and
        // wins; 0x393939 remains when neither key is set.
        return GetStyleColor(L"COMPANY_LOGO_BG", GetStyleColor(L"COCKPITCTRL_COLOR_BG_HEADER", 0x393939));
    default:
        return 0;
    }
}

int CockpitStyleInt(CockpitStyle style)
{
    switch (style)
    {
    case CockpitStyle::kMarginTop:
        return GetStyleInt(L"COCKPITCTRL_MARGIN_TOP", 10);
    case CockpitStyle::kHeaderMarginTop:
        // With neither key set this gives 10; with only COCKPITCTRL_MARGIN_TOP set to 16 it gives
        // 16.
        return GetStyleInt(L"COCKPITCTRL_HEADER_MARGIN_TOP", CockpitStyleInt(CockpitStyle::kMarginTop));
    case CockpitStyle::kHeaderLabelAlign:
        return GetStyleInt(L"COCKPITCTRL_HEADER_LABEL_ALIGN", 3);
    case CockpitStyle::kCloseMarginRight:
        return GetStyleInt(L"COCKPITCTRL_CLOSE_BTN_MARGIN_RIGTH", CockpitStyleInt(CockpitStyle::kMarginTop));
    case CockpitStyle::kMarginLeft:
        return GetStyleInt(L"COCKPIT_MARGIN_LEFT", 30);
    case CockpitStyle::kMainButtonHeight:
        return GetStyleInt(L"TRAYCTRL_MAINBUTTON_HEIGHT", 72);
    case CockpitStyle::kSettingsLineHeight:
        return GetStyleInt(L"COCKPIT_SETTINGS_LINEHEIGHT", 80);
    case CockpitStyle::kSettingsComboWidth:
        return GetStyleInt(L"COCKPIT_SETTINGS_COMBOBOX_WIDTH", 200);
    case CockpitStyle::kSettingsWidth:
        // Five combo box widths: 5 * 200 = 1000 with no key set, or 1200 when only the combo box
        // width is set, to 240.
        return GetStyleInt(L"COCKPIT_SETTINGS_WIDTH", 5 * CockpitStyleInt(CockpitStyle::kSettingsComboWidth));
    case CockpitStyle::kSettingsResetHeight:
        return GetStyleInt(L"COCKPIT_SETTINGS_BTN_RESET_HEIGHT", 35);
    case CockpitStyle::kUrlWidth:
        return GetStyleInt(L"COCKPIT_WIDTH_URL", 320);
    case CockpitStyle::kUrlHeight:
        return GetStyleInt(L"COCKPIT_HEIGHT_URL", 280);
    default:
        return 0;
    }
}

CockpitMetrics ReadCockpitMetrics(int headerHeight)
{
    // A snapshot: later style changes show only after another call. The header height comes from
    // the caller and is not looked up.
    CockpitMetrics metrics;
    metrics.marginTop = CockpitStyleInt(CockpitStyle::kMarginTop);
    metrics.marginLeft = CockpitStyleInt(CockpitStyle::kMarginLeft);
    metrics.headerHeight = headerHeight;
    metrics.mainButtonHeight = CockpitStyleInt(CockpitStyle::kMainButtonHeight);
    metrics.settingsLineHeight = CockpitStyleInt(CockpitStyle::kSettingsLineHeight);
    metrics.settingsWidth = CockpitStyleInt(CockpitStyle::kSettingsWidth);
    metrics.urlWidth = CockpitStyleInt(CockpitStyle::kUrlWidth);
    metrics.urlHeight = CockpitStyleInt(CockpitStyle::kUrlHeight);
    return metrics;
}
} // namespace cockpit
